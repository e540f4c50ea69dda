/*
 * Checks how the main window opens the help and licence documents kept beside the executable:
 * which file is picked for the ticked language, and the error box shown when it is missing or
 * cannot be opened. Further tests check how platform::openDocumentWith judges the outcome of a
 * real opener program. A FakePlatform records the paths the window asks to open and sets whether
 * opening succeeds. Message boxes are answered by a timer that polls for the active modal widget,
 * which ends the box's modal loop and lets the test read its title, text, icon and buttons.
 * Cleanup removes the written documents and resets the fake.
 */
#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "platform/opener.h"
#include "support/fakeplatform.h"
#include "support/programstart.h"
#include "support/testenvironment.h"
#include "tray/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMessageBox>
#include <QtTest>

namespace {

// The four language-specific documents followed by the two plain names used when no language
// applies; cleanup removes all six.
const QStringList allDocuments{QStringLiteral("documentation_en.html"), QStringLiteral("documentation_fr.html"),
                               QStringLiteral("licence_en.rtf"),        QStringLiteral("licence_fr.rtf"),
                               QStringLiteral("documentation.html"),    QStringLiteral("licence.rtf")};

// Documents are looked up in the folder of the running executable.
QString besideExecutable(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// One byte by default; most tests only need the file to exist.
void writeFile(const QString &path, const QByteArray &contents = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private:
    // Set to a quiet machine in initTestCase; openedDocuments and openSucceeds are reset after
    // every test.
    FakePlatform fake;
    // Built once for all tests and also stored in the global theMainWindow, which is cleared again
    // when the window is deleted.
    mainWindow *window = nullptr;

    // Record of the message boxes seen: how many, plus the details of the last one.
    struct Box
    {
        int shown = 0;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    // Answers every message box that opens while the slot runs, noting the last one.
    void invokeAnsweringBoxes(const char *slot, Box &box)
    {
        // The timer lives in this stack frame and fires every 10 ms, but only while an event loop
        // runs, which here is inside the box's modal loop.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&box] {
            // Acts only when the active modal widget is a QMessageBox; other ticks do nothing.
            if (auto *open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++box.shown;
                box.title = open->windowTitle();
                box.text = open->text();
                box.icon = open->icon();
                box.buttons = open->standardButtons();
                // done ends the box's modal loop, so the slot can go on and return.
                open->done(QMessageBox::Ok);
            }
        });
        closer.start(10);
        // With the default connection, on the window's own thread, the slot is called directly and
        // this returns once it is done; false means no slot by that name exists.
        QVERIFY(QMetaObject::invokeMethod(window, slot));
    }

private slots:
    void initTestCase()
    {
        testenv::resetFolders();
        testenv::clearSettings();
        fake.useQuietMachine();
        testenv::startProgram();
        languageName = QStringLiteral("en");
        window = theMainWindow = new mainWindow;
    }

    void cleanup()
    {
        for (const QString &name : allDocuments)
            QFile::remove(besideExecutable(name));
        fake.openedDocuments.clear();
        fake.openSucceeds = true;
    }

    void cleanupTestCase()
    {
        delete window;
        window = theMainWindow = nullptr;
    }

    void opensTheDocumentOfTheTickedLanguage_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("language"); // empty: no entry ticked
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("openSucceeds");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("boxTitle"); // empty: no box
        QTest::addColumn<QString>("boxFirstLine");

        // The four language-specific documents, without the two plain names.
        const QStringList all = allDocuments.mid(0, 4);
        QTest::newRow("French licence") << QByteArray("showLicenseFile") << "fr" << all << true << "licence_fr.rtf"
                                        << ""
                                        << "";
        QTest::newRow("French help") << QByteArray("showHelpFile") << "fr" << all << true << "documentation_fr.html"
                                     << ""
                                     << "";
        QTest::newRow("French missing, English present")
            << QByteArray("showLicenseFile") << "fr" << QStringList{"licence_en.rtf"} << true << "licence_en.rtf"
            << ""
            << "";
        QTest::newRow("English help missing") << QByteArray("showHelpFile") << "en"
                                              << QStringList{"documentation_fr.html"} << false << "documentation.html"
                                              << "Quillmere: Error"
                                              << "Unable to find the documentation file:";
        QTest::newRow("no licence at all")
            << QByteArray("showLicenseFile") << "en" << QStringList() << false << "licence.rtf"
            << "Quillmere: Error"
            << "Unable to find the license file:";
        // With no entry ticked, the plain name is requested as it is, without checking that it
        // exists; the fake succeeds, so no box appears.
        QTest::newRow("no entry ticked: plain name, no existence test")
            << QByteArray("showLicenseFile") << "" << all << true << "licence.rtf"
            << ""
            << "";
        // The file exists but the platform fails to open it, and the same not-found box is shown.
        QTest::newRow("present but no program opens it")
            << QByteArray("showLicenseFile") << "en" << all << false << "licence_en.rtf"
            << "Quillmere: Error"
            << "Unable to find the license file:";
        // With French ticked, the box is translated and uses a no-break space before each colon.
        QTest::newRow("box in French") << QByteArray("showLicenseFile") << "fr" << QStringList() << false
                                       << "licence.rtf"
                                       << "Quillmere\u00a0: Erreur"
                                       << "Impossible de trouver le fichier de licence\u00a0:";
        QTest::newRow("help box in French")
            << QByteArray("showHelpFile") << "fr" << QStringList() << false << "documentation.html"
            << "Quillmere\u00a0: Erreur"
            << "Impossible de trouver le fichier de documentation\u00a0:";
    }

    void opensTheDocumentOfTheTickedLanguage()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, language);
        QFETCH(QStringList, present);
        QFETCH(bool, openSucceeds);
        QFETCH(QString, opened);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxFirstLine);

        // Entries of the language menu are found through their group's object name; each entry's
        // data holds its language code.
        auto *group = window->findChild<QActionGroup *>(QStringLiteral("languageGroup"));
        QAction *ticked = nullptr;
        for (QAction *entry : group->actions()) {
            // A row with no language still triggers English first, to load its catalogues, and
            // then unticks it.
            if (entry->data().toString() == (language.isEmpty() ? QStringLiteral("en") : language))
                ticked = entry;
        }
        QVERIFY(ticked);
        ticked->trigger(); // loads that language's catalogues
        if (language.isEmpty()) {
            ticked->setChecked(false);
            QVERIFY(!group->checkedAction());
        }
        for (const QString &name : present)
            writeFile(besideExecutable(name));
        fake.openSucceeds = openSucceeds;

        Box box;
        invokeAnsweringBoxes(slot.constData(), box);

        // Exactly one open request, for the expected path beside the executable, whether that file
        // existed or not.
        QCOMPARE(fake.openedDocuments, QStringList{besideExecutable(opened)});
        if (boxTitle.isEmpty()) {
            QCOMPARE(box.shown, 0);
            return;
        }
        QCOMPARE(box.shown, 1);
        QCOMPARE(box.title, boxTitle);
        // The box text is the first line, a newline, then the full path that was requested.
        QCOMPARE(box.text, boxFirstLine + QLatin1Char('\n') + besideExecutable(opened));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    // The real opener, run with stand-in programs: xdg-open itself is never started here.
    void openerReportsWhatReallyHappened_data()
    {
        QTest::addColumn<QString>("document");  // below the temporary folder
        QTest::addColumn<QByteArray>("script"); // the opener's body; empty: a program that does not exist
        QTest::addColumn<bool>("opened");
        QTest::newRow("opener succeeds") << "doc.rtf" << QByteArray("exit 0") << true;
        QTest::newRow("opener fails (no program for the type)") << "doc.rtf" << QByteArray("exit 3") << false;
        QTest::newRow("opener crashes") << "doc.rtf" << QByteArray("kill -SEGV $$") << false;
        QTest::newRow("opener cannot start") << "doc.rtf" << QByteArray() << false;
        QTest::newRow("viewer stays in the foreground")
            << "doc.rtf" << QByteArray("sleep 1; touch \"$1.closed\"") << true;
        QTest::newRow("missing file, opener never asked") << "missing.rtf" << QByteArray("exit 0") << false;
        QTest::newRow("a folder, not a file") << "folder" << QByteArray("exit 0") << false;
        QTest::newRow("path below a file") << "doc.rtf/inner.rtf" << QByteArray("exit 0") << false;
    }

    void openerReportsWhatReallyHappened()
    {
        QFETCH(QString, document);
        QFETCH(QByteArray, script);
        QFETCH(bool, opened);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.filePath(QStringLiteral("doc.rtf")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString opener = dir.filePath(QStringLiteral("opener"));
        const QString asked = dir.filePath(QStringLiteral("asked"));
        if (!script.isEmpty()) {
            writeFile(opener, "#!/bin/sh\necho \"$1\" > '" + asked.toUtf8() + "'\n" + script + "\n");
            // Owner execute permission lets it start. With an empty script no opener file is
            // written, so starting it fails.
            QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        // In the foreground row the script is still sleeping when the wait ends, and the document
        // still counts as opened.
        QCOMPARE(platform::openDocumentWith(opener, dir.filePath(document), 500), opened);
        // Only when the document exists and an opener was written must the opener have run and
        // received exactly that path. In every other row no 'asked' file may appear, which shows
        // the opener was never started.
        if (document == QLatin1String("doc.rtf") && !script.isEmpty()) {
            // QTRY polls, since the opener may not have written the file yet when the call
            // returns.
            QTRY_VERIFY(QFile::exists(asked));
            QFile file(asked);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), dir.filePath(document));
            if (script.contains("closed")) {
                // Let the opener left running end, so nothing outlives the test.
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(document) + QStringLiteral(".closed")), 10000);
                // A short pause after the marker lets the shell exit after its touch.
                QTest::qWait(200);
            }
        } else {
            QVERIFY(!QFile::exists(asked));
        }
    }

    // A zero-delay timer queued before the call can only have fired if events were processed while
    // the call waited for the opener.
    void openerLetsTimersRunWhileWaiting()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("doc.rtf")));
        const QString opener = dir.filePath(QStringLiteral("opener"));
        writeFile(opener, "#!/bin/sh\nsleep 0.3\n");
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        QVERIFY(platform::openDocumentWith(opener, dir.filePath(QStringLiteral("doc.rtf")), 5000));
        QVERIFY(fired);
    }
};

// Starts a full QApplication, which the main window and the message boxes need.
QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
