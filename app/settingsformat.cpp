#include "app/settingsformat.h"

#include <QFile>
#include <QFileDevice>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace settingsformat {

namespace {

// QSettings reads and writes wherever a store syncs, the global store's destructor included,
// which may run after this file's statics are gone: the state lives as long as the process.
struct State
{
    QMutex mutex;
    QSet<QString> unread; // files whose last read failed
};

State &state()
{
    static State *const instance = new State;
    return *instance;
}

// A value as it stands on its line: up to a ";" outside quotes, without the blanks around it.
QByteArray valueOf(const QByteArray &rest)
{
    bool quoted = false;
    int end = 0;
    for (; end < rest.size(); ++end) {
        const char c = rest.at(end);
        if (c == '\\')
            ++end;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            break;
    }
    return rest.left(end).trimmed();
}

// Every byte as it is, a NUL byte too.
QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// True when key, in [General] or the section its first "/" names, reads back as itself.
bool keyReadsBack(const QString &key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    const QString section = key.left(qMax(slash, 0));
    const QString name = key.mid(slash + 1);
    if (slash >= 0 && (section.isEmpty() || section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0))
        return false;
    return !name.isEmpty() && name.trimmed() == name && !name.contains(QLatin1Char('=')) &&
           !name.startsWith(QLatin1Char('[')) && !name.startsWith(QLatin1Char(';')) && !hasLineBreak(key);
}

// The text of a value the program stores, or of one read from a file; false for anything else.
bool valueText(const QVariant &value, QByteArray &result)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        result = value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        result = value.toString().toLatin1();
        return true;
    case QMetaType::QString: {
        const QString text = value.toString();
        result = text.toLatin1();
        return latin1(result) == text && !hasLineBreak(text) && valueOf(result) == result;
    }
    default:
        return false;
    }
}

bool readIni(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray text = device.readAll();
    auto *file = qobject_cast<QFileDevice *>(&device);
    const QString path = file ? file->fileName() : QString();
    const QMutexLocker locker(&state().mutex);
    if (file && file->error() != QFileDevice::NoError) {
        state().unread.insert(path);
        return false;
    }
    state().unread.remove(path);
    map = parse(text);
    return true;
}

bool writeIni(QIODevice &device, const QSettings::SettingsMap &map)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    QByteArray data;
    if (!file || !text(map, data))
        return false;
    const QString path = file->fileName();
    {
        // QSettings takes a file it could not read for an empty one: its keys would be lost.
        const QMutexLocker locker(&state().mutex);
        if (state().unread.contains(path))
            return false;
    }
    // A short write on a full disk shows only when the buffer is flushed, and QSaveFile's commit
    // would not see it: failing here keeps the old file in place.
    if (file->write(data) != data.size() || !file->flush())
        return false;
    // A file system that does not sync this file has nothing more to report.
    return ::fsync(file->handle()) == 0 || errno == EINVAL;
}

} // namespace

QSettings::Format format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), readIni, writeIni, Qt::CaseSensitive);
    return registered;
}

QSettings::SettingsMap parse(const QByteArray &text)
{
    QSettings::SettingsMap keys;
    QString section;
    int from = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (from < text.size()) {
        int end = from;
        while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        const QByteArray line = text.mid(from, end - from).trimmed();
        from = end + 1;
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const int close = line.lastIndexOf(']');
            section = latin1(close > 0 ? line.mid(1, close - 1) : line.mid(1));
            if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString name = latin1(line.left(equals).trimmed());
        const QString key = section.isEmpty() ? name : section + QLatin1Char('/') + name;
        // A line that could not be written back as it stands goes at the next write, as comments do.
        if (keyReadsBack(key))
            keys.insert(key, latin1(valueOf(line.mid(equals + 1))));
    }
    return keys;
}

bool text(const QSettings::SettingsMap &keys, QByteArray &result)
{
    // [General] first, then the sections in the order of their names.
    QMap<QString, QByteArray> sections;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        QByteArray value;
        if (!keyReadsBack(it.key()) || !valueText(it.value(), value))
            return false;
        const int slash = it.key().indexOf(QLatin1Char('/'));
        sections[it.key().left(qMax(slash, 0))] += it.key().mid(slash + 1).toLatin1() + '=' + value + '\n';
    }
    result.clear();
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!result.isEmpty())
            result += '\n';
        result += '[' + (it.key().isEmpty() ? QByteArray("General") : it.key().toLatin1()) + "]\n" + it.value();
    }
    return true;
}

bool readable(const QString &path)
{
    {
        const QMutexLocker locker(&state().mutex);
        if (state().unread.contains(path))
            return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // No file yet: nothing stored can be lost.
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace settingsformat
