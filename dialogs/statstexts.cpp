#include "dialogs/statswindow.h"

#include "app/globals.h"

#include <QLabel>

namespace {

// The memory line is rewritten only when the sample moved; all ones means "never shown".
quint64 lastShownAvailPhys = ~quint64(0);
quint64 lastShownTotalPhys = ~quint64(0);

// Each unit is used while its number stays below 2^17.
const quint64 below17 = (quint64(1) << 17) - 1;
const quint64 below27 = (quint64(1) << 27) - 1;
const quint64 below37 = (quint64(1) << 37) - 1;

// A byte count (session sizes of the cleaner).
QString byteText(quint64 bytes)
{
    if (bytes <= below17)
        return statsWindow::tr("%n byte(s)", "", static_cast<int>(bytes));
    if (bytes <= below27)
        return statsWindow::tr("%1 KB").arg(bytes >> 10);
    if (bytes <= below37)
        return statsWindow::tr("%1 MB").arg(bytes >> 20);
    return statsWindow::tr("%1 GB").arg(bytes >> 30);
}

// A byte total kept as units of 2^30 bytes plus the bytes below one unit.
QString byteTotalText(quint64 units, quint64 remainder)
{
    if (units == 0) {
        if (remainder <= below17)
            return statsWindow::tr("%n byte(s)", "", static_cast<int>(remainder));
        if (remainder <= below27)
            return statsWindow::tr("%1 KB").arg(remainder >> 10);
        return statsWindow::tr("%1 MB").arg(remainder >> 20);
    }
    if (units <= 127)
        return statsWindow::tr("%1 MB").arg(units * 1024 + (remainder >> 20));
    if (units <= below17)
        return statsWindow::tr("%1 GB").arg(units);
    return statsWindow::tr("%1 TB").arg(units >> 10);
}

// A KB count (memory freed in the session); there is no TB step.
QString kiloText(quint64 kb)
{
    if (kb <= below17)
        return statsWindow::tr("%1 KB").arg(kb);
    if (kb <= below27)
        return statsWindow::tr("%1 MB").arg(kb >> 10);
    return statsWindow::tr("%1 GB").arg(kb >> 20);
}

// A KB total kept as units of 2^20 KB plus the KB below one unit.
QString kiloTotalText(quint64 units, quint64 remainder)
{
    if (units == 0) {
        if (remainder <= below17)
            return statsWindow::tr("%1 KB").arg(remainder);
        return statsWindow::tr("%1 MB").arg(remainder >> 10);
    }
    if (units <= 127)
        return statsWindow::tr("%1 MB").arg(units * 1024 + (remainder >> 10));
    if (units <= below17)
        return statsWindow::tr("%1 GB").arg(units);
    return statsWindow::tr("%1 TB").arg(units >> 10);
}

QString filesText(quint64 count, const QString &sizeText)
{
    if (count == 0)
        return QStringLiteral("<span style=\"color: 'navy'\">") +
               statsWindow::tr("no files deleted", "Stats window: text.") + QStringLiteral("</span>");
    // The plural form takes an int count; beyond it the count is written as a plain number.
    const QString countText =
        count <= 2147483647u ? statsWindow::tr("%n file(s) deleted for", "Stats window: text.", static_cast<int>(count))
                             : statsWindow::tr("%1 files deleted for", "Stats window: text.").arg(count);
    return QStringLiteral("<span style=\"color: 'DarkGreen'\">") + countText + QStringLiteral(" <b>") + sizeText +
           QStringLiteral("</b></span>");
}

// Sets label to text and tells whether the text got longer.
bool setIfChanged(QLabel *label, const QString &text)
{
    const QString old = label->text();
    if (old == text)
        return false;
    label->setText(text);
    return old.size() < text.size();
}

} // namespace

void statsWindow::updateMemory()
{
    // A failed first sample leaves no total; the line then shows 0/0 with the colour of nothing available.
    int r = 0;
    if (totalPhysMemory != 0) {
        const quint64 ratio = availPhysMemory * 200 / totalPhysMemory;
        r = ratio > 100 ? 100 : static_cast<int>(ratio);
    }
    QString text = r >= 51 ? QStringLiteral("<span style=\"color: rgb(%1,100,0)\"><b>").arg((100 - r) * 2)
                           : QStringLiteral("<span style=\"color: rgb(100,%1,0)\"><b>").arg(r * 2);

    const quint64 total = totalPhysMemory;
    if (total <= below27)
        text += tr("%1/%2 KB", "Stats window: available/total memory (xxx/yyy KB).")
                    .arg(availPhysMemory >> 10)
                    .arg(total >> 10);
    else if (total <= below37)
        text += tr("%1/%2 MB", "Stats window: available/total memory (xxx/yyy MB).")
                    .arg(availPhysMemory >> 20)
                    .arg(total >> 20);
    else
        text += tr("%1/%2 GB", "Stats window: available/total memory (xxx/yyy GB).")
                    .arg(availPhysMemory >> 30)
                    .arg(total >> 30);
    text += QStringLiteral("</b></span>");

    if (availPhysMemory == lastShownAvailPhys && text == freeMemoryValue->text() &&
        totalPhysMemory == lastShownTotalPhys)
        return;

    freeMemoryValue->setText(text);
    lastShownTotalPhys = totalPhysMemory;
    lastShownAvailPhys = availPhysMemory;
    freeMemoryLabel->setText(
        tr("Free memory (%1%):", "Stats window: text for physical memory (+ percent).").arg(freeMemoryPercent));
}

void statsWindow::updateFreedMemory()
{
    const QString open = QStringLiteral("<span style=\"color: 'DarkGreen'\"><b>");
    const QString close = QStringLiteral("</b></span>");
    const bool sessionGrew = setIfChanged(sessionFreedValue, open + kiloText(sessionFreedKB) + close);
    const bool totalGrew = setIfChanged(totalFreedValue, open + kiloTotalText(gainedMem1, gainedMem2) + close);
    if (sessionGrew || totalGrew) {
        const QSize hint = sizeHint();
        setFixedSize(hint.width(), hint.height());
        update();
    }
}

void statsWindow::updateTempStats()
{
    tempSessionValue->setText(filesText(sessionTempCount, byteText(sessionTempBytes)));
    tempTotalValue->setText(filesText(tempFilesNumber, byteTotalText(tempFilesSize, tempFilesSizeBytes)));
    const QSize hint = sizeHint();
    setFixedSize(hint.width(), hint.height());
    update();
}

void statsWindow::updateTrashStats()
{
    trashSessionValue->setText(filesText(sessionTrashCount, byteText(sessionTrashBytes)));
    trashTotalValue->setText(filesText(trashNumber, byteTotalText(trashSize, trashSizeBytes)));
    const QSize hint = sizeHint();
    setFixedSize(hint.width(), hint.height());
    update();
}
