#include "app/autostart.h"

#include "app/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariant>

#include <cstdlib>

namespace {

const QString entryName = QStringLiteral("Quillmere.desktop");

// The XDG base-directory rules ignore relative entries: they are treated as unset.
QString firstAbsolute(const QString &list)
{
    const QStringList entries = list.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (QDir::isAbsolutePath(entry))
            return entry;
    }
    return QString();
}

// The system-wide folder: the machine key, usually closed to the user.
QString systemEntryPath()
{
    QString base = firstAbsolute(qEnvironmentVariable("XDG_CONFIG_DIRS"));
    if (base.isEmpty())
        base = QStringLiteral("/etc/xdg");
    return base + QStringLiteral("/autostart/") + entryName;
}

// The user's own folder: the user key.
QString userEntryPath()
{
    QString base = firstAbsolute(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/") + entryName;
}

// The executable's path as the file system holds it. Qt decodes a name that is not valid
// in the locale's encoding into replacement characters, which would name another file, so
// the bytes are resolved here as Qt resolves the text.
QByteArray programPath()
{
    QByteArray path;
    if (char *resolved = ::realpath("/proc/self/exe", nullptr)) {
        path = resolved;
        std::free(resolved);
    } else {
        path = QFile::encodeName(QCoreApplication::applicationFilePath());
    }
    return path;
}

// The Exec value that starts exactly this executable, with no argument: quoted only
// when the path holds a character the Desktop Entry rules reserve, then with the
// field-code and the general string escapes of the file. A desktop entry is UTF-8
// text, so a path that is not valid UTF-8 has no such value: a null array then.
QByteArray execValue()
{
    const QByteArray path = programPath();
    const QString program = QString::fromUtf8(path);
    if (path.isEmpty() || program.toUtf8() != path)
        return QByteArray();
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

    QString argument = program;
    bool mustQuote = false;
    for (const QChar c : program) {
        if (reserved.contains(c)) {
            mustQuote = true;
            break;
        }
    }
    if (mustQuote) {
        argument.clear();
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));

    QString value;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value.toUtf8();
}

// The raw Exec value of the [Desktop Entry] group of the file, as bytes, or a null array
// when the file is not a readable desktop entry or has no Exec key. Bytes, because a
// lossy decoding could make another path read as ours.
QByteArray readExecValue(const QString &path)
{
    // Only a regular file is read: a FIFO or a device there would block or never end.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> lines = file.readAll().split('\n');

    bool inMainGroup = false;
    bool seenGroup = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            // The first group of a desktop entry file must be [Desktop Entry].
            if (!seenGroup && trimmed != "[Desktop Entry]")
                return QByteArray();
            inMainGroup = !seenGroup;
            seenGroup = true;
            continue;
        }
        if (!inMainGroup)
            continue;
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        if (line.left(equals).trimmed() != "Exec")
            continue;
        QByteArray value = line.mid(equals + 1);
        // Blanks around the equals sign are not part of the value.
        while (value.startsWith(' ') || value.startsWith('\t'))
            value.remove(0, 1);
        return value;
    }
    return QByteArray();
}

bool writeEntry(const QString &path, const QByteArray &exec)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray contents =
        "[Desktop Entry]\nType=Application\nName=Quillmere\nExec=" + exec + "\nIcon=quillmere\n";
    file.write(contents);
    return file.commit();
}

} // namespace

bool isInWindowsStartup()
{
    const QByteArray expected = execValue();
    if (expected.isNull())
        return false;
    if (readExecValue(systemEntryPath()) == expected)
        return true;
    return readExecValue(userEntryPath()) == expected;
}

bool addToWindowsStartup()
{
    const QByteArray exec = execValue();
    // No entry can start a path that is not text; one written anyway would start another.
    if (exec.isNull())
        return false;
    // Neither write is judged on its own: the test afterwards is the only check.
    writeEntry(systemEntryPath(), exec);
    writeEntry(userEntryPath(), exec);
    return isInWindowsStartup();
}

void removeFromWindowsStartup()
{
    QFile::remove(systemEntryPath());
    QFile::remove(userEntryPath());
}

void reconcileWindowsStartup()
{
    // The registration wins over a clear flag; no entry is ever removed here.
    const bool registered = isInWindowsStartup();
    if (startWithWindowsFlag && !registered) {
        addToWindowsStartup();
    } else if (!startWithWindowsFlag && registered) {
        startWithWindowsFlag = true;
        settings.setValue(QStringLiteral("StartWithWindowFlag"), QVariant(true));
    }
}
