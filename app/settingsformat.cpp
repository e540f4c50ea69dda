#include "app/settingsformat.h"

#include "app/settingsguard.h"

#include <QDataStream>
#include <QFile>
#include <QFileDevice>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settingsformat {

namespace {

struct Written
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    QSettings::SettingsMap map;
};

// The last complete write, and the files whose last read failed. The reader and the writer run
// wherever a QSettings of this format syncs, the settings store's destructor included, which
// may run after this file's statics are gone: the state lives as long as the process.
QBasicMutex stateMutex;
struct State
{
    Written lastWritten;
    QSet<QString> unparsedFiles;
};
State &state()
{
    static State *const instance = new State;
    return *instance;
}

// QSettings' own escapes, so that the file reads exactly as one it wrote itself.
void escapedKey(const QString &key, QByteArray &result)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xff) {
            result += '%';
            result += hexDigits[ch / 16];
            result += hexDigits[ch % 16];
        } else {
            result += "%U";
            QByteArray code;
            for (int i = 0; i < 4; ++i) {
                code.prepend(hexDigits[ch % 16]);
                ch >>= 4;
            }
            result += code;
        }
    }
}

void escapedString(const QString &text, QByteArray &result)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const int startPos = result.size();
    for (const QChar c : text) {
        const uint ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // A digit after a numeric escape would be read as part of it.
        if (escapeNextIfDigit && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1f || ch >= 0x7f) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                result += char(ch);
            }
        }
    }
    if (needsQuotes ||
        (startPos < result.size() && (result.at(startPos) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(startPos, '"');
        result += '"';
    }
}

QString variantToString(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default: {
        const bool dateTime = value.userType() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QString(QLatin1String(dateTime ? "@DateTime(" : "@Variant(")) +
               QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    }
}

// The keys of an INI text as QSettings' own parser reads them. Lines QSettings cannot stream
// safely are never parsed; the settings guard takes them out of the file itself. False when no
// copy to parse could be made.
bool parsedKeys(const QByteArray &text, QSettings::SettingsMap &map)
{
    const IniCopy copy(settingsguard::withoutUnreadableEntries(text));
    if (!copy.settings())
        return false;
    for (const QString &key : copy.settings()->allKeys())
        map.insert(key, copy.settings()->value(key));
    return true;
}

bool readIni(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray text = device.readAll();
    auto *file = qobject_cast<QFileDevice *>(&device);
    const QString path = file ? file->fileName() : QString();
    // Each key is read at once, so that a write merges with all of them.
    const bool parsed = (!file || file->error() == QFileDevice::NoError) && parsedKeys(text, map);
    // QSettings takes a file it could not parse for an empty one, and would write only the new
    // keys over it: that file is not written until it has been read in full.
    const QMutexLocker locker(&stateMutex);
    if (parsed)
        state().unparsedFiles.remove(path);
    else
        state().unparsedFiles.insert(path);
    return parsed;
}

bool writeIni(QIODevice &device, const QSettings::SettingsMap &map)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (!file)
        return false;
    {
        const QMutexLocker locker(&stateMutex);
        if (state().unparsedFiles.contains(file->fileName()))
            return false;
    }
    struct stat st;
    if (!writeAll(*file, iniText(map)) || ::fstat(file->handle(), &st) != 0)
        return false;
    // The copy QSaveFile renames over the file once this returns; keysInFile knows it by these.
    const QMutexLocker locker(&stateMutex);
    state().lastWritten = {file->fileName(), st.st_dev, st.st_ino, st.st_size, st.st_mtim, map};
    return true;
}

} // namespace

QSettings::Format format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), readIni, writeIni, Qt::CaseSensitive);
    return registered;
}

QByteArray iniText(const QSettings::SettingsMap &map)
{
    // Sections in the order of their names, "General" first; keys likewise within a section.
    QMap<QString, QSettings::SettingsMap> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        sections[slash == -1 ? QString() : it.key().left(slash)].insert(
            slash == -1 ? it.key() : it.key().mid(slash + 1), it.value());
    }
    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray name;
        escapedKey(section.key(), name);
        if (name.isEmpty())
            name = "[General]";
        else if (qstricmp(name.constData(), "general") == 0)
            name = "[%General]";
        else
            name = '[' + name + ']';
        if (section != sections.cbegin())
            text += '\n';
        text += name + '\n';
        for (auto it = section.value().cbegin(); it != section.value().cend(); ++it) {
            escapedKey(it.key(), text);
            text += '=' + valueText(it.value()) + '\n';
        }
    }
    return text;
}

QByteArray valueText(const QVariant &value)
{
    QByteArray text;
    // A list of one is streamed whole: as "a" alone it would read back as a text.
    if (value.userType() == QMetaType::QStringList ||
        (value.userType() == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            text += "@Invalid()";
        for (int i = 0; i < list.size(); ++i) {
            if (i != 0)
                text += ", ";
            escapedString(variantToString(list.at(i)), text);
        }
    } else {
        escapedString(variantToString(value), text);
    }
    return text;
}

bool writeAll(QFileDevice &file, const QByteArray &data)
{
    if (file.write(data) != data.size() || !file.flush())
        return false;
    // A file system that does not sync this file has nothing more to report.
    return ::fsync(file.handle()) == 0 || errno == EINVAL;
}

bool keysInFile(const QString &path, QSettings::SettingsMap &keys)
{
    Written last;
    {
        const QMutexLocker locker(&stateMutex);
        last = state().lastWritten;
    }
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) {
        keys.clear();
        return errno == ENOENT;
    }
    if (last.path == path && st.st_dev == last.device && st.st_ino == last.inode && st.st_size == last.size &&
        st.st_mtim.tv_sec == last.modified.tv_sec && st.st_mtim.tv_nsec == last.modified.tv_nsec) {
        keys = last.map;
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    keys.clear();
    return file.error() == QFileDevice::NoError && parsedKeys(text, keys);
}

IniCopy::IniCopy(const QByteArray &text)
{
    m_fd = ::memfd_create("Quillmere.conf", MFD_CLOEXEC);
    if (m_fd < 0 || ::write(m_fd, text.constData(), size_t(text.size())) != ssize_t(text.size()))
        return;
    // QSettings keeps what it parsed under the file's name and trusts it again while the size
    // and the modification time match: a time of our own makes every copy a new file.
    static QAtomicInteger<qint64> copies;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {++copies, 0}};
    ::futimens(m_fd, times);
    // Without /proc the name would lead nowhere, and QSettings would read no key at all.
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    struct stat viaName;
    struct stat own;
    if (::stat(QFile::encodeName(name).constData(), &viaName) != 0 || ::fstat(m_fd, &own) != 0 ||
        viaName.st_dev != own.st_dev || viaName.st_ino != own.st_ino)
        return;
    m_settings.reset(new QSettings(name, QSettings::IniFormat));
}

IniCopy::~IniCopy()
{
    m_settings.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace settingsformat
