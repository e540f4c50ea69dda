/*
 * Checks the tray's language menu against the catalogues in the resources and in a folder of test
 * catalogues: how a catalogue's code and caption are found, that the menu holds one checkable,
 * exclusive entry per catalogue, and that triggering an entry saves the choice, reloads the
 * application and Qt translators, and retranslates the menus, both dialogs and the statistics
 * values. Each test builds a fresh tray window in a chosen language with createWindow and drives
 * it by triggering the entries found through group() and entry(); cleanup() deletes that window
 * after every test. The figures the statistics lines show are set straight in the globals before
 * the window is built.
 */
#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "support/fakeplatform.h"
#include "support/programstart.h"
#include "support/testenvironment.h"
#include "tray/languagecaption.h"
#include "tray/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestLanguageMenu : public QObject
{
    Q_OBJECT

private:
    FakePlatform fake;
    // Also stored in theMainWindow, which the program's own code reads; both are nulled in cleanup
    // so no later test reaches a deleted window.
    mainWindow *window = nullptr;

    // The tray window as start-up leaves it, in the given language, with the start-up
    // work held back (isStarting stays set) so no box or cleaning interferes.
    void createWindow(const QString &language)
    {
        // languageName is set before the loads because the catalogue names are built from it, and
        // the window is created afterwards so it starts in that language.
        languageName = language;
        appTranslator.load(QStringLiteral("quillmere_") + languageName, QStringLiteral(":/translations"));
        // Qt's own catalogue supplies the standard texts, such as message-box buttons; where a
        // language has none, the load fails and those texts stay in English.
        qtTranslator.load(QStringLiteral("qt_") + languageName, QStringLiteral(":/translations"));
        window = theMainWindow = new mainWindow;
    }

    // Found by object name; the menu's entries are expected to be this group's actions, in the
    // same order.
    QActionGroup *group() const { return window->findChild<QActionGroup *>(QStringLiteral("languageGroup")); }

    // Entries are matched by the language code stored in their data, not by caption; returns null
    // when no entry has that code.
    QAction *entry(const QString &code) const
    {
        for (QAction *action : group()->actions())
            if (action->data().toString() == code)
                return action;
        return nullptr;
    }

    // Reads a menu action's text by object name, to see whether it was retranslated.
    QString menuText(const char *field) const { return window->findChild<QAction *>(QLatin1String(field))->text(); }

    // A standard Yes button takes its text from Qt's own translations, so this shows which Qt
    // catalogue is in force: "&Yes" in English, "&Oui" once French is loaded.
    static QString yesButtonText()
    {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes);
        return box.button(QMessageBox::Yes)->text();
    }

    // The figures of a fresh installation, or of one whose cleaner has been at work, chosen so that
    // between them every text of the statistics lines turns up: both forms of each cleaning line,
    // singular and plural, the count too large for a plural, and every unit.
    static void setStatistics(bool cleaned)
    {
        // Traced through the rows: 256 GiB with 64 GiB free shows as 64/256 GB and 8 GiB with 4
        // GiB free as 4096/8192 MB; 128 << 20 KB freed shows as 128 GB, and one unit of gainedMem1
        // as 1024 MB.
        totalPhysMemory = cleaned ? quint64(256) << 30 : quint64(8) << 30;
        availPhysMemory = cleaned ? quint64(64) << 30 : quint64(4) << 30;
        freeMemoryPercent = cleaned ? 25 : 50;
        sessionFreedKB = cleaned ? quint64(128) << 20 : 0;
        gainedMem1 = cleaned ? 1 : 0;
        gainedMem2 = 0;
        sessionTempCount = cleaned ? 1 : 0;
        sessionTempBytes = cleaned ? 1 : 0;
        tempFilesNumber = cleaned ? 5 : 0;
        tempFilesSize = 0;
        tempFilesSizeBytes = cleaned ? 2048 : 0;
        sessionTrashCount = cleaned ? 2 : 0;
        sessionTrashBytes = cleaned ? 131072 : 0;
        // 3000000000 exceeds 2147483647, the largest int, which is the type of tr's plural count;
        // the row expects the number printed in full with the plural words.
        trashNumber = cleaned ? 3000000000u : 0;
        trashSize = cleaned ? 131072 : 0;
        trashSizeBytes = 0;
    }

private slots:
    void initTestCase()
    {
        testenv::resetFolders();
        testenv::clearSettings();
        // isStarting is not cleared here, because the windows createWindow builds rely on it
        // staying set.
        fake.useQuietMachine();
        testenv::startProgram();
    }

    void cleanup()
    {
        // Runs after every test, so each test builds its own window in its own language.
        delete window;
        window = theMainWindow = nullptr;
    }

    void captionOfACatalogue_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("caption");
        // The caption comes from the catalogue itself: French names itself, English is captioned
        // although its catalogue holds no name, and the test catalogues fall back to their code
        // whether the file holds no name or cannot be read at all.
        QTest::newRow("French names itself") << ":/translations"
                                             << "quillmere_fr.qm"
                                             << "fr"
                                             << "Français";
        QTest::newRow("English holds no name") << ":/translations"
                                               << "quillmere_en.qm"
                                               << "en"
                                               << "English";
        QTest::newRow("no name, other code") << QUILLMERE_TEST_CATALOGUES << "quillmere_pt_BR.qm"
                                             << "pt_BR"
                                             << "pt_BR";
        QTest::newRow("unreadable catalogue") << QUILLMERE_TEST_CATALOGUES << "quillmere_de.qm"
                                              << "de"
                                              << "de";
    }

    void captionOfACatalogue()
    {
        QFETCH(QString, folder);
        QFETCH(QString, catalogue);
        QFETCH(QString, code);
        QFETCH(QString, caption);
        // The code is the file name with its prefix and .qm taken off, so the pt_BR catalogue
        // gives pt_BR, keeping its own underscore.
        QCOMPARE(languageCodeOf(catalogue), code);
        QCOMPARE(languageCaptionOf(folder, catalogue), caption);
    }

    void generatedCatalogueIsARealOne()
    {
        // Guards the row above: pt_BR must fall back for want of a name, not for a failed load.
        QTranslator translator;
        // The macro must expand to a string literal, as QStringLiteral accepts only one.
        QVERIFY(translator.load(QStringLiteral("quillmere_pt_BR.qm"), QStringLiteral(QUILLMERE_TEST_CATALOGUES)));
        QCOMPARE(translator.translate("mainWindow", "Help", "Main menu."), QStringLiteral("Ajuda"));
    }

    void menuHasOneEntryPerCatalogueAndTicksTheLanguageInUse_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English in use") << "en";
        QTest::newRow("French in use") << "fr";
    }

    void menuHasOneEntryPerCatalogueAndTicksTheLanguageInUse()
    {
        QFETCH(QString, language);
        createWindow(language);
        // Exactly two entries, English then French, and they must be the very actions of the
        // exclusive group.
        const QList<QAction *> entries = window->findChild<QMenu *>(QStringLiteral("languageMenu"))->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(group()->actions(), entries);
        QVERIFY(group()->isExclusive());
        const QStringList captions{QStringLiteral("English"), QStringLiteral("Français")};
        const QStringList codes{QStringLiteral("en"), QStringLiteral("fr")};
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i]->text(), captions[i]);
            QCOMPARE(entries[i]->data().toString(), codes[i]);
            QVERIFY(entries[i]->isCheckable());
            // Only the entry for the language the window was built in is ticked.
            QCOMPARE(entries[i]->isChecked(), codes[i] == language);
        }
    }

    void switchingChangesEveryWindowAtOnceAndBack()
    {
        createWindow(QStringLiteral("en"));
        QCOMPARE(menuText("statsAction"), QStringLiteral("Statistics"));
        QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));

        // One trigger must store the choice both in languageName and in the LanguageName setting,
        // move the tick, and retranslate the menus, the options and statistics dialogs and Qt's
        // own button texts.
        entry(QStringLiteral("fr"))->trigger();
        QCOMPARE(languageName, QStringLiteral("fr"));
        QCOMPARE(settings.value(QStringLiteral("LanguageName")).toString(), QStringLiteral("fr"));
        QVERIFY(entry(QStringLiteral("fr"))->isChecked());
        QVERIFY(!entry(QStringLiteral("en"))->isChecked());
        QCOMPARE(menuText("aboutAction"), QStringLiteral("À propos de Quillmere"));
        QCOMPARE(menuText("statsAction"), QStringLiteral("Statistiques"));
        QCOMPARE(window->findChild<QMenu *>(QStringLiteral("languageMenu"))->title(), QStringLiteral("Langues"));
        QCOMPARE(window->findChild<QMenu *>(QStringLiteral("analysisMenu"))->title(),
                 QStringLiteral("Puissance d'analyse"));
        QCOMPARE(theOptionsWindow->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("  &Annuler  "));
        // French puts a no-break space (U+00A0) before the colon, so the titles are compared with
        // it.
        QCOMPARE(theStatsWindow->windowTitle(), QStringLiteral("Quillmere\u00a0: Statistiques"));
        QCOMPARE(yesButtonText(), QStringLiteral("&Oui"));
        // The entries keep their own languages' names.
        QCOMPARE(entry(QStringLiteral("en"))->text(), QStringLiteral("English"));
        QCOMPARE(entry(QStringLiteral("fr"))->text(), QStringLiteral("Français"));

        entry(QStringLiteral("en"))->trigger();
        QCOMPARE(settings.value(QStringLiteral("LanguageName")).toString(), QStringLiteral("en"));
        // Back in English no Qt catalogue is loaded, yet the Yes text is English again, so nothing
        // of the French Qt catalogue remains in force.
        QVERIFY(qtTranslator.isEmpty());
        QCOMPARE(menuText("aboutAction"), QStringLiteral("About Quillmere"));
        QCOMPARE(menuText("statsAction"), QStringLiteral("Statistics"));
        QCOMPARE(theOptionsWindow->findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(),
                 QStringLiteral("  &Cancel  "));
        QCOMPARE(theStatsWindow->windowTitle(), QStringLiteral("Quillmere: Statistics"));
        QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));
    }

    void statisticsValuesFollowTheSwitch_data()
    {
        QTest::addColumn<bool>("cleaned");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("french");

        // The lambdas build the expected HTML of each value line: memory bold in an RGB colour,
        // freed amounts bold in DarkGreen, empty cleaning lines in navy, and file lines as a count
        // followed by a bold size.
        const auto memory = [](const char *colour, const QString &text) {
            return QStringLiteral("<span style=\"color: rgb(%1)\"><b>").arg(QLatin1String(colour)) + text +
                   QStringLiteral("</b></span>");
        };
        const auto freed = [](const QString &text) {
            return QStringLiteral("<span style=\"color: 'DarkGreen'\"><b>") + text + QStringLiteral("</b></span>");
        };
        const auto none = [](const QString &text) {
            return QStringLiteral("<span style=\"color: 'navy'\">") + text + QStringLiteral("</span>");
        };
        const auto files = [](const QString &count, const QString &size) {
            return QStringLiteral("<span style=\"color: 'DarkGreen'\">") + count + QStringLiteral(" <b>") + size +
                   QStringLiteral("</b></span>");
        };
        const QString noneEn = none(QStringLiteral("no files deleted"));
        const QString noneFr = none(QStringLiteral("aucun fichier supprimé"));

        QTest::newRow("free memory caption") << false << "freeMemoryLabel"
                                             << "Free memory (50%):"
                                             << "Mémoire disponible (50%)\u00a0:";
        // The colour follows the sample: 0,100,0 at 50% free, 100,100,0 at 25%.
        QTest::newRow("free memory, MB") << false << "freeMemoryValue" << memory("0,100,0", "4096/8192 MB")
                                         << memory("0,100,0", "4096/8192 Mo");
        QTest::newRow("freed in the session, KB") << false << "sessionFreedValue" << freed("0 KB") << freed("0 Ko");
        QTest::newRow("freed in total, KB") << false << "totalFreedValue" << freed("0 KB") << freed("0 Ko");
        QTest::newRow("temporary session, none") << false << "tempSessionValue" << noneEn << noneFr;
        QTest::newRow("temporary total, none") << false << "tempTotalValue" << noneEn << noneFr;
        QTest::newRow("trash session, none") << false << "trashSessionValue" << noneEn << noneFr;
        QTest::newRow("trash total, none") << false << "trashTotalValue" << noneEn << noneFr;

        QTest::newRow("free memory caption, other sample") << true << "freeMemoryLabel"
                                                           << "Free memory (25%):"
                                                           << "Mémoire disponible (25%)\u00a0:";
        QTest::newRow("free memory, GB") << true << "freeMemoryValue" << memory("100,100,0", "64/256 GB")
                                         << memory("100,100,0", "64/256 Go");
        QTest::newRow("freed in the session, GB") << true << "sessionFreedValue" << freed("128 GB") << freed("128 Go");
        QTest::newRow("freed in total, MB") << true << "totalFreedValue" << freed("1024 MB") << freed("1024 Mo");
        QTest::newRow("temporary session, one file of one byte")
            << true << "tempSessionValue" << files("1 file deleted for", "1 byte")
            << files("1 fichier supprimé pour", "1 octet");
        // 2048 bytes stay in bytes in the total, while the 131072 bytes of the trash session show
        // as 128 KB.
        QTest::newRow("temporary total, bytes")
            << true << "tempTotalValue" << files("5 files deleted for", "2048 bytes")
            << files("5 fichiers supprimés pour", "2048 octets");
        QTest::newRow("trash session, KB") << true << "trashSessionValue" << files("2 files deleted for", "128 KB")
                                           << files("2 fichiers supprimés pour", "128 Ko");
        // trashSize 131072 with no extra bytes shows as 128 TB.
        QTest::newRow("trash total, count beyond the plural, TB")
            << true << "trashTotalValue" << files("3000000000 files deleted for", "128 TB")
            << files("3000000000 fichiers supprimés pour", "128 To");
    }

    // The switch must rebuild every value line of the statistics dialog in the new language,
    // not only its fixed texts: the cleaning lines are otherwise rewritten only by the cleaner.
    void statisticsValuesFollowTheSwitch()
    {
        QFETCH(bool, cleaned);
        QFETCH(QString, label);
        QFETCH(QString, english);
        QFETCH(QString, french);
        // The figures are set before the window exists; English is checked only after a round trip
        // through French, so the check tests the rebuild rather than the first fill.
        setStatistics(cleaned);
        createWindow(QStringLiteral("en"));
        const QLabel *line = theStatsWindow->findChild<QLabel *>(label);
        QVERIFY(line);

        entry(QStringLiteral("fr"))->trigger();
        QCOMPARE(line->text(), french);
        entry(QStringLiteral("en"))->trigger();
        QCOMPARE(line->text(), english);
    }

    void choosingTheTickedEntryRunsEverythingAgain()
    {
        createWindow(QStringLiteral("fr"));
        // The setting is removed and three texts are spoiled first, so the test can tell whether
        // triggering the entry already ticked saves and retranslates again instead of doing
        // nothing.
        settings.remove(QStringLiteral("LanguageName"));
        window->findChild<QAction *>(QStringLiteral("statsAction"))->setText(QStringLiteral("stale"));
        theOptionsWindow->setWindowTitle(QStringLiteral("stale"));
        theStatsWindow->setWindowTitle(QStringLiteral("stale"));

        entry(QStringLiteral("fr"))->trigger();
        QVERIFY(entry(QStringLiteral("fr"))->isChecked());
        QCOMPARE(settings.value(QStringLiteral("LanguageName")).toString(), QStringLiteral("fr"));
        QCOMPARE(menuText("statsAction"), QStringLiteral("Statistiques"));
        QCOMPARE(theOptionsWindow->windowTitle(), QStringLiteral("Quillmere\u00a0: Configuration"));
        QCOMPARE(theStatsWindow->windowTitle(), QStringLiteral("Quillmere\u00a0: Statistiques"));
    }

    void choiceIsSavedEvenWhenBothLoadsFail()
    {
        createWindow(QStringLiteral("fr"));
        // An entry for a language whose catalogues are both missing.
        auto *missing = new QAction(QStringLiteral("xx"), window);
        missing->setCheckable(true);
        missing->setData(QStringLiteral("xx"));
        group()->addAction(missing);

        missing->trigger();
        // Both loads fail, yet the choice is still saved and every text falls back to the English
        // of the source.
        QCOMPARE(settings.value(QStringLiteral("LanguageName")).toString(), QStringLiteral("xx"));
        QVERIFY(appTranslator.isEmpty());
        QVERIFY(qtTranslator.isEmpty());
        QCOMPARE(menuText("statsAction"), QStringLiteral("Statistics"));
        QCOMPARE(theStatsWindow->windowTitle(), QStringLiteral("Quillmere: Statistics"));
        QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));
    }

    void frenchCatalogueCountsZeroAndOneAsSingular()
    {
        createWindow(QStringLiteral("fr"));
        const QStringList forms{QStringLiteral("0 octet"), QStringLiteral("1 octet"), QStringLiteral("2 octets")};
        // tr with a count picks the catalogue's plural form for that number; the context and
        // comment given must match those the dialogs use, or the lookup misses and the English
        // source comes back.
        for (int n = 0; n < 3; ++n)
            QCOMPARE(statsWindow::tr("%n byte(s)", "", n), forms[n]);
        QCOMPARE(mainWindow::tr("%n file(s) deleted from recycle bin.", "Trash information box.", 1),
                 QStringLiteral("1 fichier supprimé de la corbeille."));
        QCOMPARE(optionsWindow::tr("%n temporary file(s) deleted.", "Deletion temporary files information box.", 5),
                 QStringLiteral("5 fichiers temporaires supprimés."));
    }

    // French texts run longer than English ones: after a switch made while the dialogs were hidden,
    // showing them leaves no caption, box or button narrower or lower than its text needs.
    void dialogsFitTheirFrenchTexts()
    {
        createWindow(QStringLiteral("en"));
        entry(QStringLiteral("fr"))->trigger();
        // The casts give the initializer list a single element type.
        for (QWidget *dialog : {static_cast<QWidget *>(theOptionsWindow), static_cast<QWidget *>(theStatsWindow)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QStringList cut;
            // Only labels, buttons and group boxes carry text to check: labels and buttons are
            // measured by their size hint, group boxes by their minimum size hint.
            for (QWidget *widget : dialog->findChildren<QWidget *>()) {
                QSize needed;
                QString text;
                if (auto *label = qobject_cast<QLabel *>(widget)) {
                    needed = label->sizeHint();
                    text = label->text();
                } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                    needed = button->sizeHint();
                    text = button->text();
                } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
                    needed = box->minimumSizeHint();
                    text = box->title();
                } else {
                    continue;
                }
                // A widget counts as cut when either its width or its height falls below what its
                // text needs; the message names it along with both sizes.
                if (widget->width() < needed.width() || widget->height() < needed.height())
                    cut << QStringLiteral("%1 \"%2\": %3x%4 for %5x%6")
                               .arg(widget->objectName(), text)
                               .arg(widget->width())
                               .arg(widget->height())
                               .arg(needed.width())
                               .arg(needed.height());
            }
            // The dialog is hidden before the check, because a failed QVERIFY2 returns at once and
            // would otherwise leave it shown for the tests that follow.
            dialog->hide();
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        }
    }
};

// Creates the application and runs every private slot as a test, with cleanup after each; the moc
// include builds the meta-object for this class declared in a .cpp file.
QTEST_MAIN(TestLanguageMenu)
#include "tst_languagemenu.moc"
