#include "app/basedirs.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace basedirs {

namespace {

// Not QDir::isAbsolutePath, which also takes a Qt resource name (":/...") for absolute.
bool isAbsolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

QString variable(const char *name)
{
    return QFile::decodeName(qgetenv(name));
}

// As bytes, so that a name that is not valid in the locale's encoding is kept exactly.
QList<QByteArray> absoluteEntries(const QByteArray &list)
{
    QList<QByteArray> absolute;
    for (const QByteArray &entry : list.split(':')) {
        if (entry.startsWith('/'))
            absolute << entry;
    }
    return absolute;
}

} // namespace

QString home()
{
    const QString named = variable("HOME");
    if (isAbsolute(named))
        return QDir::cleanPath(named);
    const QString account = platform::instance().accountHome();
    if (isAbsolute(account))
        return QDir::cleanPath(account);
    return QDir::rootPath();
}

QString configHome()
{
    const QString named = variable("XDG_CONFIG_HOME");
    if (isAbsolute(named))
        return named;
    return QDir::cleanPath(home() + QLatin1String("/.config"));
}

QString dataHome()
{
    const QString named = variable("XDG_DATA_HOME");
    if (isAbsolute(named))
        return named;
    return QDir::cleanPath(home() + QLatin1String("/.local/share"));
}

QStringList configDirs()
{
    QStringList dirs;
    for (const QByteArray &entry : absoluteEntries(qgetenv("XDG_CONFIG_DIRS")))
        dirs << QFile::decodeName(entry);
    return dirs.isEmpty() ? QStringList{QStringLiteral("/etc/xdg")} : dirs;
}

void applyToSettings()
{
    const QString user = configHome();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user);

    // Qt reads the system files from every entry of XDG_CONFIG_DIRS, a relative one against the
    // current folder, and QSettings::setPath would make it read a single folder: the variable
    // itself is rewritten, and only when it holds an entry the rules ignore, so that a list of
    // absolute folders reaches Qt as it was given. With no absolute entry left it is unset,
    // which means /etc/xdg to Qt and to the rules alike. Programs we start inherit the same.
    const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
    const QByteArray absolute = absoluteEntries(dirs).join(':');
    if (absolute == dirs)
        return;
    if (absolute.isEmpty())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", absolute);
}

} // namespace basedirs
