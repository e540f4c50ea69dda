/*
 * Builds the tray's language submenu from the program catalogues in the bundled translations
 * folder, and switches language when an entry is picked. Each entry's caption comes from
 * languageCaptionOf, and its data holds the code from languageCodeOf. switchLanguage saves that
 * code, reloads both translators, and then has the menu and the two dialogs retranslate their
 * texts.
 */
#include "app/globals.h"
#include "app/settings.h"
#include "dialogs/optionswindow.h"
#include "dialogs/statswindow.h"
#include "tray/languagecaption.h"
#include "tray/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMenu>
#include <QTranslator>

namespace {

const char translationsFolder[] = ":/translations";

} // namespace

QString languageCodeOf(const QString &catalogueName)
{
    // With no "_", indexOf gives -1, so mid starts at 0; with no ".", left(-1) keeps the whole
    // string. For example, "quillmere_en.qm" gives "en".
    QString code = catalogueName.mid(catalogueName.indexOf(QLatin1Char('_')) + 1);
    return code.left(code.lastIndexOf(QLatin1Char('.')));
}

QString languageCaptionOf(const QString &folder, const QString &catalogueName)
{
    // Only the language's own name is read: this translator is never installed.
    QTranslator catalogue;
    catalogue.load(catalogueName, folder);
    // Looked up under the same context and source text that the catalogues use for their own
    // language name; a failed load or a missing entry gives an empty string.
    QString caption = catalogue.translate("Language Sub-Menu", "English",
                                          "Name of the language sets in this translation file (in native language: "
                                          "do not translate, but put the name of the language; example: Français for "
                                          "french language).");
    if (caption.isEmpty()) {
        const QString code = languageCodeOf(catalogueName);
        caption = code == QLatin1String("en") ? QStringLiteral("English") : code;
    }
    return caption;
}

void mainWindow::createLanguageMenu()
{
    languageGroup = new QActionGroup(this);
    languageGroup->setObjectName(QStringLiteral("languageGroup"));
    connect(languageGroup, &QActionGroup::triggered, this, &mainWindow::switchLanguage);

    const QStringList catalogues = QDir(QString::fromLatin1(translationsFolder))
                                       .entryList({QStringLiteral("quillmere_*.qm")}, QDir::Files, QDir::Name);
    // QDir::Name sorts the entries by file name. The group is exclusive, so at most one entry is
    // ticked, and none is ticked when languageName matches no code.
    for (const QString &catalogueName : catalogues) {
        const QString code = languageCodeOf(catalogueName);
        auto *action = new QAction(languageCaptionOf(QString::fromLatin1(translationsFolder), catalogueName), this);
        action->setCheckable(true);
        action->setData(code);
        languageMenu->addAction(action);
        languageGroup->addAction(action);
        action->setChecked(code == languageName);
    }
}

void mainWindow::switchLanguage(QAction *action)
{
    action->setChecked(true);
    languageName = action->data().toString();
    // Saved before loading, so the choice holds at the next start even if a load fails.
    writeSetting(QStringLiteral("LanguageName"), languageName);

    // A failed load leaves the translator empty: the texts fall back to English.
    appTranslator.load(QStringLiteral("quillmere_") + languageName, QString::fromLatin1(translationsFolder));
    qtTranslator.load(QStringLiteral("qt_") + languageName, QString::fromLatin1(translationsFolder));

    retranslateMenu();
    theOptionsWindow->retranslateUi();
    theStatsWindow->retranslateUi();
}
