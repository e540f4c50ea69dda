#include "app/autostart.h"

#include "app/basedirs.h"
#include "app/globals.h"
#include "app/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QVariant>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString entryName = QStringLiteral("Quillmere.desktop");

// The system-wide folder: the machine key, usually closed to the user.
QString systemFolder()
{
    return basedirs::configDirs().first() + QStringLiteral("/autostart");
}

// The user's own folder: the user key.
QString userFolder()
{
    return basedirs::configHome() + QStringLiteral("/autostart");
}

QString entryIn(const QString &folder)
{
    return folder + QLatin1Char('/') + entryName;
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
    // A link at the name is followed, as the session follows it, but only to a regular file:
    // a FIFO or a device there would block or never end. The type is checked again on the
    // descriptor, opened without waiting for a writer, so a swap after the first check
    // cannot make the read hang.
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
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

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

// Writes the entry as a new file beside it and renames that over the entry's name. The
// rename replaces whatever stands at the name, a link included, without following it, so
// a link planted there never steers the write to another file; and a session reading the
// folder sees the old entry or the new one, never a part. The temporary name is hidden
// and lacks the .desktop suffix, so no session takes it for an entry.
bool writeEntry(const QString &folder, const QByteArray &exec)
{
    if (!QDir().mkpath(folder))
        return false;
    // Links in the folder's own path are followed, as the session follows them (a linked
    // configuration folder is a common setup); both steps below then act in that one folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            "." + QFile::encodeName(entryName) + "." + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        ::close(dir);
        return false;
    }

    const QByteArray contents =
        "[Desktop Entry]\nType=Application\nName=Quillmere\nExec=" + exec + "\nIcon=quillmere\n";
    bool written = writeAll(fd, contents) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    written = written && ::renameat(dir, temporary.constData(), dir, QFile::encodeName(entryName).constData()) == 0;
    if (!written)
        ::unlinkat(dir, temporary.constData(), 0);
    ::close(dir);
    return written;
}

} // namespace

bool isInWindowsStartup()
{
    const QByteArray expected = execValue();
    if (expected.isNull())
        return false;
    if (readExecValue(entryIn(systemFolder())) == expected)
        return true;
    return readExecValue(entryIn(userFolder())) == expected;
}

bool addToWindowsStartup()
{
    const QByteArray exec = execValue();
    // No entry can start a path that is not text; one written anyway would start another.
    if (exec.isNull())
        return false;
    // Neither write is judged on its own: the test afterwards is the only check.
    writeEntry(systemFolder(), exec);
    writeEntry(userFolder(), exec);
    return isInWindowsStartup();
}

void removeFromWindowsStartup()
{
    // A link at the name is removed itself, never what it points at.
    ::unlink(QFile::encodeName(entryIn(systemFolder())).constData());
    ::unlink(QFile::encodeName(entryIn(userFolder())).constData());
}

void reconcileWindowsStartup()
{
    // The registration wins over a clear flag; no entry is ever removed here.
    const bool registered = isInWindowsStartup();
    if (startWithWindowsFlag && !registered) {
        addToWindowsStartup();
    } else if (!startWithWindowsFlag && registered) {
        startWithWindowsFlag = true;
        writeSetting(QStringLiteral("StartWithWindowFlag"), QVariant(true));
    }
}
