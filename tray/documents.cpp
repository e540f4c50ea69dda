#include "platform/platform.h"
#include "tray/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

namespace {

// Opens baseName + "_" + code + extension from the executable's folder for the ticked
// language, else the English one, else the plain baseName + extension (never written by
// start-up, so its failure names a path the user can act on). notFound is the first line
// of the error box, translated in the context of the tray window when the box is shown.
struct NotFoundText
{
    const char *source;
    const char *comment;
};

void openDocumentFile(mainWindow *window, QActionGroup *languageGroup, const QString &baseName,
                      const QString &extension, const NotFoundText &notFound)
{
    const QString folder = QCoreApplication::applicationDirPath();
    QString fileName = baseName + extension;
    const QList<QAction *> entries = languageGroup->actions();
    for (QAction *entry : entries) {
        if (!entry->isChecked())
            continue;
        const QString languageFile = baseName + QLatin1Char('_') + entry->data().toString() + extension;
        const QString englishFile = baseName + QStringLiteral("_en") + extension;
        if (QFile::exists(folder + QLatin1Char('/') + languageFile))
            fileName = languageFile;
        else if (QFile::exists(folder + QLatin1Char('/') + englishFile))
            fileName = englishFile;
        break;
    }

    const QString path = folder + QLatin1Char('/') + fileName;
    if (!platform::instance().openDocument(path))
        QMessageBox::critical(window,
                              mainWindow::tr("%1: Error", "ApplicationName: Error").arg(QStringLiteral("Quillmere")),
                              mainWindow::tr(notFound.source, notFound.comment) + QLatin1Char('\n') + path,
                              QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace

void mainWindow::showHelpFile()
{
    openDocumentFile(
        this, languageGroup, QStringLiteral("documentation"), QStringLiteral(".html"),
        QT_TRANSLATE_NOOP3("mainWindow", "Unable to find the documentation file:", "Error message: FileName"));
}

void mainWindow::showLicenseFile()
{
    openDocumentFile(this, languageGroup, QStringLiteral("licence"), QStringLiteral(".rtf"),
                     QT_TRANSLATE_NOOP3("mainWindow", "Unable to find the license file:", "Error message: FileName"));
}
