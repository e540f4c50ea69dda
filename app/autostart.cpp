#include "app/autostart.h"

#include "app/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariant>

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

// The Exec value that starts exactly this executable, with no argument: quoted only
// when the path holds a character the Desktop Entry rules reserve, then with the
// field-code and the general string escapes of the file.
QString execValue()
{
    const QString program = QCoreApplication::applicationFilePath();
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
    return value;
}

// The raw Exec value of the [Desktop Entry] group of the file, or a null text when
// the file is not a readable desktop entry or has no Exec key.
QString readExecValue(const QString &path)
{
    // Only a regular file is read: a FIFO or a device there would block or never end.
    if (!QFileInfo(path).isFile())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));

    bool inMainGroup = false;
    bool seenGroup = false;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            // The first group of a desktop entry file must be [Desktop Entry].
            if (!seenGroup && trimmed != QLatin1String("[Desktop Entry]"))
                return QString();
            inMainGroup = !seenGroup;
            seenGroup = true;
            continue;
        }
        if (!inMainGroup)
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        QString value = line.mid(equals + 1);
        // Blanks around the equals sign are not part of the value.
        while (value.startsWith(QLatin1Char(' ')) || value.startsWith(QLatin1Char('\t')))
            value.remove(0, 1);
        return value;
    }
    return QString();
}

bool writeEntry(const QString &path, const QString &exec)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Quillmere\n"
                                            "Exec=%1\n"
                                            "Icon=quillmere\n")
                                 .arg(exec);
    file.write(contents.toUtf8());
    return file.commit();
}

} // namespace

bool isInWindowsStartup()
{
    const QString expected = execValue();
    if (readExecValue(systemEntryPath()) == expected)
        return true;
    return readExecValue(userEntryPath()) == expected;
}

bool addToWindowsStartup()
{
    const QString exec = execValue();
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
