#include "app/settingsguard.h"

#include "app/basedirs.h"
#include "app/settingsformat.h"

#include <QFile>
#include <QLockFile>
#include <QMetaType>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace settingsguard {

namespace {

// Walks a streamed QVariant the way QVariant::load reads it, without building anything.
class VariantWalker
{
public:
    VariantWalker(const QByteArray &bytes, bool dateTimeForm) : data(bytes), qt4Stream(!dateTimeForm) {}

    // One value, then only the closing parenthesis: a payload that QDataStream would read past
    // its end (a truncated number reads as 0) or that carries more is not a stored value either.
    bool wholePayload() { return variant(0) && data.size() - pos == 1 && data.at(pos) == ')'; }

private:
    // Deeper than any value this program or a person writes, far below what the stack bears.
    static constexpr int maximumDepth = 16;

    const QByteArray &data;
    const bool qt4Stream; // "@Variant(" streams as Qt 4.0, "@DateTime(" as Qt 5.6
    int pos = 0;

    int left() const { return data.size() - pos; }

    bool skip(quint64 bytes)
    {
        if (bytes > quint64(left()))
            return false;
        pos += int(bytes);
        return true;
    }

    bool number(quint32 &value)
    {
        if (left() < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(data.at(pos++));
        return true;
    }

    bool bytes()
    {
        quint32 size = 0;
        return number(size) && (size == 0xffffffffu || skip(size));
    }

    bool text()
    {
        quint32 size = 0;
        return number(size) && (size == 0xffffffffu || (size % 2 == 0 && skip(size)));
    }

    bool variant(int depth)
    {
        quint32 type = 0;
        if (depth > maximumDepth || !number(type))
            return false;
        if (qt4Stream) {
            // Qt 4 numbered some types differently; QVariant::load maps them as here.
            if (type == 127)
                type = QMetaType::User;
            else if (type >= 128 && type != QMetaType::User)
                type -= 97;
            else if (type == 75)
                type = QMetaType::QSizePolicy;
            else if (type > 75 && type <= 86)
                type -= 1;
        } else if (!skip(1)) { // the null flag
            return false;
        }
        if (type == QMetaType::User) {
            // A type given by name: QVariant::load looks the name up, so builtin names count too.
            quint32 size = 0;
            if (!number(size) || size == 0xffffffffu || size > quint32(left()))
                return false;
            const QByteArray name(data.constData() + pos, int(size));
            pos += int(size);
            const int named = QMetaType::type(name.constData());
            if (named == QMetaType::UnknownType || named >= QMetaType::User)
                return false;
            type = quint32(named);
        }
        return value(int(type), depth);
    }

    // A count, then that many elements, each read by element. Lists reserve room for the count
    // they read before they read a single element: every element must follow, so that the
    // count is bounded by the length of the line.
    template <class Element>
    bool elements(Element element)
    {
        quint32 n = 0;
        if (!number(n))
            return false;
        while (n-- > 0) {
            if (!element())
                return false;
        }
        return true;
    }

    bool value(int type, int depth)
    {
        switch (type) {
        case QMetaType::UnknownType: // an invalid variant: Qt 4 streams wrote an empty text after it
            return !qt4Stream || text();
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return skip(1);
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::QChar:
            return skip(2);
        case QMetaType::Int:
        case QMetaType::UInt:
            return skip(4);
        case QMetaType::Float: // a float streams as a double from Qt 4.6 on
            return skip(qt4Stream ? 4 : 8);
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return skip(8);
        case QMetaType::QString:
            return text();
        case QMetaType::QByteArray:
        case QMetaType::QJsonObject: // JSON text in a byte array, which QJsonDocument parses with a depth limit
        case QMetaType::QJsonArray:
        case QMetaType::QJsonDocument:
            return bytes();
        case QMetaType::QJsonValue:
            if (!skip(1))
                return false;
            switch (quint8(data.at(pos - 1))) {
            case 0x00: // null
            case 0x80: // undefined
                return true;
            case 0x01: // bool
                return skip(1);
            case 0x02: // double
                return skip(8);
            case 0x03:
                return text();
            case 0x04: // array
            case 0x05: // object
                return bytes();
            default:
                return false;
            }
        case QMetaType::QStringList:
            return elements([this] { return text(); });
        case QMetaType::QByteArrayList:
            return elements([this] { return bytes(); });
        case QMetaType::QVariantList:
            return elements([this, depth] { return variant(depth + 1); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return elements([this, depth] { return text() && variant(depth + 1); });
        default:
            // Dates, geometry, colours, images, regions, ...: nothing this program stores, and
            // several of them reserve, decode or loop by counts they read.
            return false;
        }
    }
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// One logical line, split as QSettings splits its INI files: a backslash joins the next line,
// quotes run across line ends, and a semicolon starts a comment outside quotes.
bool readLine(const QByteArray &data, int &dataPos, int &lineStart, int &lineLen, int &equalsPos)
{
    const int dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = dataPos;
    while (lineStart < dataLen && isSpace(data.at(lineStart)))
        ++lineStart;

    int i = lineStart;
    bool ended = false;
    while (i < dataLen && !ended) {
        const char ch = data.at(i);
        if (!isSpecial(ch)) {
            ++i;
            continue;
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (ch == '\\') {
            if (i < dataLen) {
                const char next = data.at(i++);
                if (i < dataLen) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // ';' opening the line: a comment
            while (i < dataLen && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            while (i < dataLen && isSpace(data.at(i)))
                ++i;
            lineStart = i;
        } else if (!inQuotes) { // ';' after text: the rest is a comment, read as the next line
            --i;
            ended = true;
        }
    }
    dataPos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The texts a value unescapes to as QSettings reads it: the elements of a list, else the one
// text. Plain bytes are Latin-1, or UTF-8 once any file of the store began with its mark.
QStringList decodedValue(const QByteArray &data, int from, int to, bool utf8)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList elements;
    QString text;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false; // blanks that end a quoted element stay
    int chopLimit = 0;   // nor are escaped blanks chopped
    int i = from;

    const auto skipBlanks = [&] {
        while (i < to && (data.at(i) == ' ' || data.at(i) == '\t'))
            ++i;
        chopLimit = text.size();
    };
    const auto chopBlanks = [&] {
        int n = text.size();
        while (n > chopLimit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
            --n;
        text.truncate(n);
    };
    const auto finish = [&] {
        if (!isList)
            return QStringList{text};
        elements.append(text);
        return elements;
    };
    // An escape by code: QSettings keeps the low 16 bits of however many digits follow.
    const auto codeEscape = [&](int base, bool (*isDigit)(char)) {
        quint32 code = 0;
        while (i < to && isDigit(data.at(i)))
            code = code * quint32(base) + quint32(hexValue(data.at(i++)));
        text += QChar(ushort(code & 0xffff));
    };

    skipBlanks();
    while (i < to) {
        const char ch = data.at(i);
        if (ch == '\\') {
            if (++i >= to)
                return finish();
            const char code = data.at(i++);
            bool simple = false;
            for (const auto &escape : escapes) {
                if (code == escape[0]) {
                    text += QLatin1Char(escape[1]);
                    simple = true;
                    break;
                }
            }
            if (!simple) {
                if (code == 'x') {
                    if (i >= to)
                        return finish();
                    if (isHexDigit(data.at(i))) {
                        codeEscape(16, isHexDigit);
                        if (i >= to)
                            return finish();
                    }
                } else if (code >= '0' && code <= '7') {
                    --i;
                    codeEscape(8, [](char c) { return c >= '0' && c <= '7'; });
                    if (i >= to)
                        return finish();
                } else if ((code == '\n' || code == '\r') && i < to) {
                    const char after = data.at(i);
                    if ((after == '\n' || after == '\r') && after != code)
                        ++i;
                }
            }
            chopLimit = text.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks();
            isList = true;
            elements.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            int j = i + 1;
            while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',')
                ++j;
            text += utf8 ? QString::fromUtf8(data.constData() + i, j - i)
                         : QString::fromLatin1(data.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted)
        chopBlanks();
    return finish();
}

// A text that QSettings hands to QDataStream, and whether that stream would read it safely.
bool isReadableText(const QString &text)
{
    const bool variantForm = text.startsWith(QLatin1String("@Variant("));
    const bool dateTimeForm = text.startsWith(QLatin1String("@DateTime("));
    if ((!variantForm && !dateTimeForm) || !text.endsWith(QLatin1Char(')')))
        return true;
    return isReadableVariant(text.mid(variantForm ? 9 : 10).toLatin1(), dateTimeForm);
}

bool holdsUnreadable(const QByteArray &text)
{
    return !unreadableEntries(text).isEmpty();
}

} // namespace

bool isReadableVariant(const QByteArray &payload, bool dateTimeForm)
{
    return VariantWalker(payload, dateTimeForm).wholePayload();
}

QVector<QPair<int, int>> unreadableEntries(const QByteArray &text)
{
    QVector<QPair<int, int>> entries;
    int dataPos = 0;
    if (text.startsWith("\xef\xbb\xbf"))
        dataPos = 3;
    int lineStart = 0;
    int lineLen = 0;
    int equalsPos = -1;
    while (readLine(text, dataPos, lineStart, lineLen, equalsPos)) {
        if (text.at(lineStart) == '[' || equalsPos == -1)
            continue;
        // The codec is the store's, not the file's: judge the value both ways.
        for (const bool utf8 : {false, true}) {
            const QStringList texts = decodedValue(text, equalsPos + 1, lineStart + lineLen, utf8);
            if (!std::all_of(texts.cbegin(), texts.cend(), isReadableText)) {
                entries.append(qMakePair(lineStart, lineStart + lineLen));
                break;
            }
        }
    }
    return entries;
}

QByteArray withoutUnreadableEntries(const QByteArray &text)
{
    QByteArray kept;
    int from = 0;
    for (const auto &entry : unreadableEntries(text)) {
        kept += text.mid(from, entry.first - from);
        from = entry.second;
    }
    return kept + text.mid(from);
}

QStringList fallbackFiles(const QSettings &store)
{
    const QString organisation = store.organizationName();
    const QString application = store.applicationName();
    QStringList files{QSettings(store.format(), QSettings::UserScope, organisation).fileName()};
    // The system files are read from every folder of XDG_CONFIG_DIRS, the application's
    // in each folder first, then the organisation's, as QSettings reads them.
    const QString extension = store.format() == QSettings::IniFormat ? QStringLiteral(".ini") : QStringLiteral(".conf");
    const QStringList dirs = basedirs::configDirs();
    if (!application.isEmpty()) {
        for (const QString &dir : dirs)
            files << dir + QLatin1Char('/') + organisation + QLatin1Char('/') + application + extension;
    }
    for (const QString &dir : dirs)
        files << dir + QLatin1Char('/') + organisation + extension;
    return files;
}

bool setAsideUnreadableValues(QSettings &store, int lockWaitMs)
{
    // QSettings read its files when it was constructed: it reads them again, so that what is
    // judged below is what it parses.
    store.sync();

    // The organisation's file and the system's files are only ever read: one that holds an
    // unreadable value is left out, and a missing key then takes the program's default.
    bool fallbacksReadable = true;
    for (const QString &path : fallbackFiles(store)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && holdsUnreadable(file.readAll()))
            fallbacksReadable = false;
    }
    store.setFallbacksEnabled(fallbacksReadable);

    const QString path = store.fileName();
    const auto readStore = [&path](QByteArray &text) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        text = file.readAll();
        return true;
    };
    QByteArray text;
    // A file that cannot be opened is one QSettings cannot read either.
    if (!readStore(text) || !holdsUnreadable(text))
        return true;

    // Under the lock QSettings takes while it writes the file, so that no such write is lost.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs))
        return false;
    const QByteArray kept = readStore(text) ? withoutUnreadableEntries(text) : text;
    if (kept.size() != text.size()) {
        // Written as QSettings writes its files, but a copy the disk could not take in full never
        // replaces the file. The file shrinks, so QSettings sees that it changed and reads it again.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !settingsformat::writeAll(out, kept) || !out.commit())
            return false;
    }
    lock.unlock();
    store.sync();
    return true;
}

ReadableView::ReadableView(const QSettings &store)
{
    QFile file(store.fileName());
    if (file.open(QIODevice::ReadOnly))
        m_copy.reset(new settingsformat::IniCopy(withoutUnreadableEntries(file.readAll())));
    if (store.fallbacksEnabled()) {
        for (const QString &path : fallbackFiles(store))
            m_files.emplace_back(new QSettings(path, store.format()));
    }
}

ReadableView::~ReadableView() = default;

bool ReadableView::contains(const QString &key) const
{
    return (m_copy && m_copy->settings() && m_copy->settings()->contains(key)) ||
           std::any_of(m_files.cbegin(), m_files.cend(), [&key](const auto &file) { return file->contains(key); });
}

QVariant ReadableView::value(const QString &key, const QVariant &defaultValue) const
{
    if (m_copy && m_copy->settings() && m_copy->settings()->contains(key))
        return m_copy->settings()->value(key);
    for (const auto &file : m_files) {
        if (file->contains(key))
            return file->value(key);
    }
    return defaultValue;
}

} // namespace settingsguard
