#include "app/settings.h"

#include "app/globals.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace {

// A stored value is taken only when it really converts to the key's type: a text
// such as "abc" under an integer key keeps the default instead of reading as 0.
bool converts(const QVariant &value, int type)
{
    if (!value.canConvert(type))
        return false;
    QVariant copy(value);
    return copy.convert(type);
}

void readBool(const char *key, bool &global, bool defaultValue)
{
    const QVariant value = settings.value(QLatin1String(key), defaultValue);
    if (converts(value, QMetaType::Bool))
        global = value.toBool();
}

// An optional sign and decimal digits, as the store writes integers.
bool isWholeNumber(const QString &text)
{
    const int digitsFrom = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.size() == digitsFrom)
        return false;
    for (int i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// An integer key is read by its full value and only then clamped: converting straight to
// int keeps the low 32 bits of a longer number, so "4294967297" hours would read as 1 and
// let the cleaner delete files an hour old.
void readInt(const char *key, int &global, int defaultValue, int minimum, int maximum)
{
    const QVariant value = settings.value(QLatin1String(key), defaultValue);
    qint64 number = 0;
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        if (!isWholeNumber(text))
            return;
        bool fits = false;
        number = text.toLongLong(&fits);
        // Too long even for 64 bits, yet its sign still tells which end of the range it lies beyond.
        if (!fits)
            number = text.startsWith(QLatin1Char('-')) ? minimum : maximum;
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Compared as a double: a huge one has no 64-bit value to round to.
        const double real = value.toDouble();
        if (std::isnan(real))
            return;
        number = real <= minimum ? minimum : real >= maximum ? maximum : qRound64(real);
        break;
    }
    case QMetaType::ULongLong:
        number = qint64(qMin(value.toULongLong(), quint64(maximum)));
        break;
    default:
        if (!converts(value, QMetaType::LongLong))
            return;
        number = value.toLongLong();
    }
    global = int(qBound(qint64(minimum), number, qint64(maximum)));
}

void readTotal(const char *key, quint64 &global)
{
    const QVariant value = settings.value(QLatin1String(key), 0);
    if (converts(value, QMetaType::ULongLong))
        global = value.toULongLong();
}

} // namespace

bool hasCatalogueFor(const QString &code)
{
    return QFile::exists(QStringLiteral(":/translations") + QStringLiteral("/quillmere_%1.qm").arg(code));
}

QString defaultLanguageFor(const QString &localeName)
{
    if (hasCatalogueFor(localeName))
        return localeName;
    QString language = localeName;
    language.truncate(qMax(0, language.lastIndexOf(QLatin1Char('_'))));
    if (hasCatalogueFor(language))
        return language;
    return QStringLiteral("en");
}

void readSystemInfo()
{
    platform::Platform &system = platform::instance();

    // A failed sample leaves the load values (no total), which every reader guards against.
    platform::MemoryStatus status;
    if (system.memoryStatus(status)) {
        freeMemoryPercent = 100 - static_cast<int>(status.memoryLoad);
        totalPhysMemory = status.totalPhys;
        availPhysMemory = status.availPhys;
    }

    windowsDirectory = QDir::fromNativeSeparators(system.windowsDirectory());
    systemDirectory = QDir::fromNativeSeparators(system.systemDirectory());
}

void loadSettings()
{
    firstScreenDone = false;
    startWithWindowsFlag = true;
    pauseFlag = false;
    analysisPower = 1;

    languageName = defaultLanguageFor(QLocale::system().name());

    gainedMem1 = 0;
    gainedMem2 = 0;
    tempFilesSize = 0;
    tempFilesSizeBytes = 0;
    tempFilesNumber = 0;
    trashSize = 0;
    trashSizeBytes = 0;
    trashNumber = 0;
    atStartDelTempFlag = true;
    delTempDirFlag = true;
    delTempEnvFlag = false;
    delTempWinFlag = false;
    delTempDrivesFlag = false;
    delTempHours = 24;
    delTempMessageFlag = false;
    atStartCleanTrashFlag = false;
    trashSoundFlag = false;
    trashMessageFlag = false;

    readBool("FirstScreenDone", firstScreenDone, false);
    if (settings.contains(QStringLiteral("StartWithWindowFlag"))) {
        readBool("StartWithWindowFlag", startWithWindowsFlag, true);
    } else {
        startWithWindowsFlag = true;
        settings.setValue(QStringLiteral("StartWithWindowFlag"), QVariant(true));
    }
    readBool("PauseFlag", pauseFlag, false);
    if (settings.contains(QStringLiteral("PowerLevel")))
        settings.remove(QStringLiteral("PowerLevel"));
    readInt("AnalysisPower", analysisPower, 1, 1, 7);

    const QVariant language = settings.value(QStringLiteral("LanguageName"), QString());
    if (converts(language, QMetaType::QString) && hasCatalogueFor(language.toString()))
        languageName = language.toString();

    readTotal("GainedMem1", gainedMem1);
    readTotal("GainedMem2", gainedMem2);
    readTotal("TempFilesSize", tempFilesSize);
    readTotal("TempFilesSizeBytes", tempFilesSizeBytes);
    readTotal("TempFilesNumber", tempFilesNumber);
    readTotal("TrashSize", trashSize);
    readTotal("TrashSizeBytes", trashSizeBytes);
    readTotal("TrashNumber", trashNumber);

    readBool("AtStartDelTempFlag", atStartDelTempFlag, true);
    readBool("DelTempDirFlag", delTempDirFlag, true);
    readBool("DelTempEnvFlag", delTempEnvFlag, false);
    readBool("DelTempWinFlag", delTempWinFlag, false);
    readBool("DelTempDrivesFlag", delTempDrivesFlag, false);
    readInt("DelTempHours", delTempHours, 24, 1, 999);
    readBool("DelTempMessageFlag", delTempMessageFlag, false);
    readBool("AtStartCleanTrashFlag", atStartCleanTrashFlag, false);
    readBool("TrashSoundFlag", trashSoundFlag, false);
    readBool("TrashMessageFlag", trashMessageFlag, false);
}

void addToSplitTotal(quint64 &units, quint64 &remainder, quint64 amount, SplitUnit unit)
{
    const int shift = static_cast<int>(unit);
    const quint64 mask = (quint64(1) << shift) - 1;
    const quint64 t = remainder + amount;
    units += t >> shift;
    remainder = t & mask;
}
