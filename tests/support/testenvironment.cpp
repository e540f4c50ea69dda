#include "support/testenvironment.h"

#include "app/globals.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace testenv {

QString root()
{
    static const QString path = [] {
        const QString value = qEnvironmentVariable("QUILLMERE_TEST_ROOT");
        const char *names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "TMPDIR"};
        for (const char *name : names) {
            const QString folder = qEnvironmentVariable(name);
            if (value.isEmpty() || !folder.startsWith(value + QLatin1Char('/'))) {
                std::fprintf(stderr, "refusing to run: %s is not below a private test root (run the tests through ctest)\n",
                             name);
                std::abort();
            }
        }
        return value;
    }();
    return path;
}

void resetFolders()
{
    const QString base = root();
    for (const char *sub : {"home", "config", "data", "xdg", "runtime", "tmp"}) {
        QDir folder(base + QLatin1Char('/') + QLatin1String(sub));
        folder.removeRecursively();
        QDir().mkpath(folder.path());
    }
}

void clearSettings()
{
    root();
    settings.clear();
    settings.sync();
}

void writeSettingsFile(const QByteArray &contents)
{
    root();
    settings.sync();
    QFile file(settings.fileName());
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSettings notices an outside change by size and modification time; make sure one of them moves.
    const QDateTime before = QFileInfo(file).lastModified();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(contents);
    file.close();
    if (QFileInfo(file).lastModified() == before) {
        QThread::msleep(20);
        file.open(QIODevice::Append);
        file.close();
        file.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime);
    }
    settings.sync();
}

} // namespace testenv
