/*
 * Tests the statistics dialog by setting the shared memory and cleaning globals, calling the
 * dialog's update methods (or showing it) and comparing each label's HTML, found by object name,
 * with the exact expected text. A single dialog built in initTestCase serves every slot, so the
 * slots depend on each other's leftovers: visibility, fixed size and globals carry over from one
 * slot to the next. The data-driven slots trace the unit steps of sizes and the colour ramp of the
 * memory line at their boundaries.
 */
#include "app/globals.h"
#include "dialogs/statswindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Expected openings: green alone starts a cleaning line, green plus bold starts a freed-memory
// value, and navyNone is the whole text of a line whose count is zero.
const QString green = QStringLiteral("<span style=\"color: 'DarkGreen'\">");
const QString greenBold = QStringLiteral("<span style=\"color: 'DarkGreen'\"><b>");
const QString navyNone = QStringLiteral("<span style=\"color: 'navy'\">no files deleted</span>");

// Builds a cleaning line as the dialog is expected to write it, count phrase plain and size bold
// in one green span, e.g. "1 file(s) deleted for" and "128 KB" give green + "1 file(s) deleted for
// <b>128 KB</b></span>".
QString filesLine(const QString &count, const QString &size)
{
    return green + count + QStringLiteral(" <b>") + size + QStringLiteral("</b></span>");
}

} // namespace

class TestStatsWindow : public QObject
{
    Q_OBJECT

    statsWindow *dialog = nullptr;

    // qFatal aborts the whole run instead of failing one check, so a renamed object name stops
    // every slot at once rather than reading through a null pointer.
    QLabel *label(const char *name)
    {
        QLabel *found = dialog->findChild<QLabel *>(QLatin1String(name));
        if (!found)
            qFatal("no label %s", name);
        return found;
    }

    // percent is stored as given and never derived from total and avail, so the caption and the
    // value line can be checked separately.
    void setMemory(quint64 total, quint64 avail, int percent = 50)
    {
        totalPhysMemory = total;
        availPhysMemory = avail;
        freeMemoryPercent = percent;
    }

    // Marks the dialog's size so that a later setFixedSize can be seen.
    void markSize() { dialog->setFixedSize(1, 1); }
    // markSize pins the dialog at 1x1; any later setFixedSize to another size moves minimumSize
    // away from 1x1, which is how a resize is detected.
    bool resized() const { return dialog->minimumSize() != QSize(1, 1); }

private slots:
    void initTestCase()
    {
        // 8 GiB total and 3 GiB available are expected as "3072/8192 MB", the caption as "Free
        // memory (37%):", gainedMem2 345 as "345 KB" and 2 files of 2048 bytes as "2048 byte(s)".
        setMemory(quint64(8) << 30, quint64(3) << 30, 37);
        sessionFreedKB = 12;
        gainedMem1 = 0;
        gainedMem2 = 345;
        sessionTempCount = 2;
        sessionTempBytes = 2048;
        // Built only after the globals are set, since construction fills every line from them.
        dialog = new statsWindow;
    }

    void constructionFillsEveryLine()
    {
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Quillmere: Statistics"));
        QCOMPARE(dialog->windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        QCOMPARE(dialog->layout()->sizeConstraint(), QLayout::SetFixedSize);
        QCOMPARE(label("freeMemoryLabel")->text(), QStringLiteral("Free memory (37%):"));
        // 3/8 available lies halfway between a quarter and a half, so red falls from 100 to 50
        // while green stays 100.
        QCOMPARE(label("freeMemoryValue")->text(),
                 QStringLiteral("<span style=\"color: rgb(50,100,0)\"><b>3072/8192 MB</b></span>"));
        QCOMPARE(label("sessionFreedValue")->text(), greenBold + QStringLiteral("12 KB</b></span>"));
        QCOMPARE(label("totalFreedValue")->text(), greenBold + QStringLiteral("345 KB</b></span>"));
        QCOMPARE(label("tempSessionValue")->text(), filesLine("2 file(s) deleted for", "2048 byte(s)"));
        QCOMPARE(label("tempTotalValue")->text(), navyNone);
        QCOMPARE(label("trashSessionValue")->text(), navyNone);
        QCOMPARE(label("trashTotalValue")->text(), navyNone);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->text(), QStringLiteral("  &Ok  "));
        QCOMPARE(dialog->findChild<QGroupBox *>(QStringLiteral("trashGroupBox"))->title(),
                 QStringLiteral("Recycle bin"));
    }

    void valuesCarryTheirCaptionsTooltips()
    {
        // Each value label must repeat its caption's non-empty tooltip and be right-aligned.
        const char *pairs[][2] = {{"freeMemoryLabel", "freeMemoryValue"}, {"sessionFreedLabel", "sessionFreedValue"},
                                  {"totalFreedLabel", "totalFreedValue"}, {"tempSessionLabel", "tempSessionValue"},
                                  {"tempTotalLabel", "tempTotalValue"},   {"trashSessionLabel", "trashSessionValue"},
                                  {"trashTotalLabel", "trashTotalValue"}};
        for (const auto &pair : pairs) {
            QVERIFY(!label(pair[0])->toolTip().isEmpty());
            QCOMPARE(label(pair[1])->toolTip(), label(pair[0])->toolTip());
            QCOMPARE(label(pair[1])->alignment(), Qt::Alignment(Qt::AlignRight));
        }
    }

    void gridsLeaveRowOneEmpty()
    {
        const char *grids[] = {"memoryLayout", "tempLayout", "trashLayout"};
        for (const char *name : grids) {
            auto *grid = dialog->findChild<QGridLayout *>(QLatin1String(name));
            QVERIFY(grid);
            QVERIFY(grid->itemAtPosition(0, 1));
            // Row 1 must hold nothing in either column, while column 1 of rows 0 and 2 holds an
            // item.
            QVERIFY(!grid->itemAtPosition(1, 0));
            QVERIFY(!grid->itemAtPosition(1, 1));
            QVERIFY(grid->itemAtPosition(2, 1));
        }
    }

    void okHidesAndShowingRefreshesTheMemoryLine()
    {
        dialog->show();
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());

        // Only the globals change here; show() alone must bring the caption to 62% and the total
        // to 999 KB, so showing refreshes the lines.
        setMemory(quint64(8) << 30, quint64(5) << 30, 62);
        gainedMem2 = 999;
        dialog->show();
        QCOMPARE(label("freeMemoryLabel")->text(), QStringLiteral("Free memory (62%):"));
        QCOMPARE(label("totalFreedValue")->text(), greenBold + QStringLiteral("999 KB</b></span>"));
        // Left hidden: cleaningLinesResizeOnEveryCall checks that the dialog is not visible.
        dialog->hide();
    }

    void sizeRules_data()
    {
        // rule picks which globals a row fills; units is a count of whole large units and amount
        // the remainder, or the whole value for A and C.
        QTest::addColumn<char>("rule");
        QTest::addColumn<quint64>("units");
        QTest::addColumn<quint64>("amount");
        QTest::addColumn<QString>("text");

        // A: session bytes of the cleaner.
        QTest::newRow("A 2^17 - 1") << 'A' << quint64(0) << quint64(131071) << "131071 byte(s)";
        // A value stays in its unit below 131072 (2^17) and otherwise moves up one unit, divided
        // by 1024: 131072 bytes is 128 KB.
        QTest::newRow("A 2^17") << 'A' << quint64(0) << quint64(131072) << "128 KB";
        QTest::newRow("A 2^27 - 1") << 'A' << quint64(0) << quint64(134217727) << "131071 KB";
        QTest::newRow("A 2^27") << 'A' << quint64(0) << quint64(134217728) << "128 MB";
        QTest::newRow("A 2^37 - 1") << 'A' << quint64(0) << quint64(137438953471) << "131071 MB";
        QTest::newRow("A 2^37") << 'A' << quint64(0) << quint64(137438953472) << "128 GB";
        // B: byte totals of the cleaner, units of 2^30 bytes.
        QTest::newRow("B 0 + 2^17 - 1") << 'B' << quint64(0) << quint64(131071) << "131071 byte(s)";
        QTest::newRow("B 0 + 2^17") << 'B' << quint64(0) << quint64(131072) << "128 KB";
        QTest::newRow("B 0 + 2^27") << 'B' << quint64(0) << quint64(134217728) << "128 MB";
        // B adds units of 2^30 bytes to the remainder: 1 unit is 1024 MB, and 127 units plus 2^30
        // - 1 bytes is 127*1024 + 1023 = 131071 MB.
        QTest::newRow("B 1 + 0") << 'B' << quint64(1) << quint64(0) << "1024 MB";
        QTest::newRow("B 127 + 2^30 - 1") << 'B' << quint64(127) << quint64(1073741823) << "131071 MB";
        // From 128 units the value is shown in GB, so the 5 remaining bytes drop out.
        QTest::newRow("B 128") << 'B' << quint64(128) << quint64(5) << "128 GB";
        QTest::newRow("B 2^17 - 1") << 'B' << quint64(131071) << quint64(0) << "131071 GB";
        QTest::newRow("B 2^17") << 'B' << quint64(131072) << quint64(0) << "128 TB";
        // C: memory freed in the session, KB; no TB step.
        QTest::newRow("C 2^17 - 1") << 'C' << quint64(0) << quint64(131071) << "131071 KB";
        QTest::newRow("C 2^17") << 'C' << quint64(0) << quint64(131072) << "128 MB";
        QTest::newRow("C 2^27 - 1") << 'C' << quint64(0) << quint64(134217727) << "131071 MB";
        QTest::newRow("C 2^27") << 'C' << quint64(0) << quint64(134217728) << "128 GB";
        // C has no TB step: 2^40 KB stays 1048576 GB.
        QTest::newRow("C 2^40") << 'C' << quint64(0) << (quint64(1) << 40) << "1048576 GB";
        // D: memory freed in total, units of 2^20 KB.
        QTest::newRow("D 0 + 2^17 - 1") << 'D' << quint64(0) << quint64(131071) << "131071 KB";
        QTest::newRow("D 0 + 2^17") << 'D' << quint64(0) << quint64(131072) << "128 MB";
        // D's units are 2^20 KB: 1 unit is 1024 MB and 127 units plus 2^20 - 1 KB is 131071 MB.
        QTest::newRow("D 1 + 0") << 'D' << quint64(1) << quint64(0) << "1024 MB";
        QTest::newRow("D 127 + 2^20 - 1") << 'D' << quint64(127) << quint64(1048575) << "131071 MB";
        QTest::newRow("D 128") << 'D' << quint64(128) << quint64(7) << "128 GB";
        QTest::newRow("D 2^17") << 'D' << quint64(131072) << quint64(0) << "128 TB";
    }

    void sizeRules()
    {
        QFETCH(char, rule);
        QFETCH(quint64, units);
        QFETCH(quint64, amount);
        QFETCH(QString, text);
        switch (rule) {
        case 'A':
            // Temp and trash get the same count and bytes, so one row checks that both session
            // lines follow the same size steps.
            sessionTempCount = sessionTrashCount = 1;
            sessionTempBytes = sessionTrashBytes = amount;
            dialog->updateTempStats();
            dialog->updateTrashStats();
            QCOMPARE(label("tempSessionValue")->text(), filesLine("1 file(s) deleted for", text));
            QCOMPARE(label("trashSessionValue")->text(), filesLine("1 file(s) deleted for", text));
            break;
        case 'B':
            tempFilesNumber = trashNumber = 4;
            tempFilesSize = trashSize = units;
            tempFilesSizeBytes = trashSizeBytes = amount;
            dialog->updateTempStats();
            dialog->updateTrashStats();
            QCOMPARE(label("tempTotalValue")->text(), filesLine("4 file(s) deleted for", text));
            QCOMPARE(label("trashTotalValue")->text(), filesLine("4 file(s) deleted for", text));
            break;
        case 'C':
            sessionFreedKB = amount;
            dialog->updateFreedMemory();
            QCOMPARE(label("sessionFreedValue")->text(), greenBold + text + QStringLiteral("</b></span>"));
            break;
        case 'D':
            gainedMem1 = units;
            gainedMem2 = amount;
            dialog->updateFreedMemory();
            QCOMPARE(label("totalFreedValue")->text(), greenBold + text + QStringLiteral("</b></span>"));
            break;
        }
    }

    void countChoosesTheForm()
    {
        // A zero count gives the navy "no files deleted" line even though 5000 bytes are set.
        sessionTempCount = 0;
        sessionTempBytes = 5000;
        tempFilesNumber = 2147483647;
        tempFilesSize = 0;
        tempFilesSizeBytes = 0;
        dialog->updateTempStats();
        QCOMPARE(label("tempSessionValue")->text(), navyNone);
        QCOMPARE(label("tempTotalValue")->text(), filesLine("2147483647 file(s) deleted for", "0 byte(s)"));

        // At 2147483647 the count reads "file(s)", one more reads "files": the wording switches
        // exactly past 2^31 - 1.
        sessionTrashCount = 2147483648u;
        sessionTrashBytes = 0;
        dialog->updateTrashStats();
        QCOMPARE(label("trashSessionValue")->text(), filesLine("2147483648 files deleted for", "0 byte(s)"));
    }

    void memoryColour_data()
    {
        QTest::addColumn<int>("r");
        QTest::addColumn<QString>("opening");
        QTest::newRow("nothing available") << 0 << "rgb(100,0,0)";
        QTest::newRow("a quarter") << 50 << "rgb(100,100,0)";
        QTest::newRow("just above a quarter") << 51 << "rgb(98,100,0)";
        QTest::newRow("half") << 100 << "rgb(0,100,0)";
        QTest::newRow("all") << 200 << "rgb(0,100,0)";
    }

    void memoryColour()
    {
        QFETCH(int, r);
        QFETCH(QString, opening);
        // Total 200000000 bytes >> 20 is 190 MB; r=50 gives 50000000 >> 20 = 47 MB, a quarter,
        // where red and green both reach 100.
        setMemory(200000000, quint64(r) * 1000000);
        dialog->updateMemory();
        const QString text = label("freeMemoryValue")->text();
        QCOMPARE(text, QStringLiteral("<span style=\"color: %1\"><b>%2/190 MB</b></span>")
                           .arg(opening)
                           .arg((quint64(r) * 1000000) >> 20));
    }

    void memoryUnit_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<QString>("value");
        // The memory line changes unit at the same 2^17 step, counted from KB: 2^27 - 1 bytes are
        // 131071 KB, 2^27 bytes are 128 MB.
        QTest::newRow("2^27 - 1") << quint64(134217727) << "131071/131071 KB";
        QTest::newRow("2^27") << quint64(134217728) << "128/128 MB";
        QTest::newRow("2^37 - 1") << quint64(137438953471) << "131071/131071 MB";
        QTest::newRow("2^37") << quint64(137438953472) << "128/128 GB";
    }

    void memoryUnit()
    {
        QFETCH(quint64, total);
        QFETCH(QString, value);
        setMemory(total, total);
        dialog->updateMemory();
        QCOMPARE(label("freeMemoryValue")->text(),
                 QStringLiteral("<span style=\"color: rgb(0,100,0)\"><b>") + value + QStringLiteral("</b></span>"));
    }

    void memoryLineChangesOnlyWithTheSample()
    {
        QLabel *caption = label("freeMemoryLabel");
        setMemory(quint64(4) << 30, quint64(1) << 30, 25);
        dialog->updateMemory();
        QCOMPARE(caption->text(), QStringLiteral("Free memory (25%):"));

        // The caption is only written with the line: a new percentage alone shows nothing.
        freeMemoryPercent = 30;
        dialog->updateMemory();
        QCOMPARE(caption->text(), QStringLiteral("Free memory (25%):"));

        // Same available memory, other total.
        setMemory(quint64(5) << 30, quint64(1) << 30, 31);
        dialog->updateMemory();
        QCOMPARE(caption->text(), QStringLiteral("Free memory (31%):"));
        // 1 GiB of 5 GiB is a fifth, below a quarter, so green is 0.2/0.25 of 100 = 80 while red
        // stays 100.
        QCOMPARE(label("freeMemoryValue")->text(),
                 QStringLiteral("<span style=\"color: rgb(100,80,0)\"><b>1024/5120 MB</b></span>"));
    }

    void zeroTotalShowsTheLineWithoutDividing()
    {
        // A zero total must still produce a line, "0/0 KB" in full red, instead of dividing by
        // zero.
        setMemory(0, 0, 100);
        dialog->updateMemory();
        QCOMPARE(label("freeMemoryValue")->text(),
                 QStringLiteral("<span style=\"color: rgb(100,0,0)\"><b>0/0 KB</b></span>"));
    }

    void freedMemoryResizesOnlyWhenATextGrew()
    {
        sessionFreedKB = 5;
        gainedMem1 = 0;
        gainedMem2 = 5;
        dialog->updateFreedMemory();

        markSize();
        sessionFreedKB = 12345;
        dialog->updateFreedMemory();
        // "5 KB" to "12345 KB" gets longer, so the dialog must resize to exactly its size hint.
        QVERIFY(resized());
        QCOMPARE(dialog->size(), dialog->sizeHint());

        markSize();
        // A shorter text, "6 KB", is written without any resize.
        sessionFreedKB = 6;
        dialog->updateFreedMemory();
        QVERIFY(!resized());
        QCOMPARE(label("sessionFreedValue")->text(), greenBold + QStringLiteral("6 KB</b></span>"));

        markSize();
        // "5 KB" to "7 KB" keeps the same length: no resize; "70 KB" on the next step does resize.
        gainedMem2 = 7;
        dialog->updateFreedMemory();
        QVERIFY(!resized());

        markSize();
        gainedMem2 = 70;
        dialog->updateFreedMemory();
        QVERIFY(resized());
    }

    void cleaningLinesResizeOnEveryCall()
    {
        // Even while hidden, each temp or trash update must resize, whether or not any text
        // changed.
        QVERIFY(!dialog->isVisible());
        markSize();
        dialog->updateTempStats();
        QVERIFY(resized());
        markSize();
        dialog->updateTrashStats();
        QVERIFY(resized());
    }
};

// Runs the private slots in their declared order, which the shared dialog and the carried-over
// globals depend on.
QTEST_MAIN(TestStatsWindow)
#include "tst_statswindow.moc"
