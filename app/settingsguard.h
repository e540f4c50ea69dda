#ifndef QUILLMERE_APP_SETTINGSGUARD_H
#define QUILLMERE_APP_SETTINGSGUARD_H

#include <QByteArray>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class QSettings;

namespace settingsformat {
class IniCopy;
}

// QSettings turns a value written "@Variant(...)" back into a QVariant through QDataStream,
// and does so for a whole section of the file as soon as any key of it is read, and for the
// whole file before every write. A hand-made list count makes that stream reserve gigabytes
// (std::bad_alloc), and lists nested deep enough overflow the stack: one such value in the
// file would end the program at every start. These functions find such values in the raw
// text, split into lines and unescaped exactly as QSettings does, before QSettings sees them.

namespace settingsguard {

// True when the bytes after "@Variant(" (or "@DateTime(" when dateTimeForm), up to and with
// the closing parenthesis, hold one well-formed value of a type that streams in bounded
// memory and depth: numbers, bool, QChar, text, bytes, JSON, and lists and maps of these
// whose counts fit in the bytes that follow.
bool isReadableVariant(const QByteArray &payload, bool dateTimeForm);

// The byte ranges [first, second) of the key=value lines of an INI text whose value, or one
// of whose list elements, QSettings would stream and isReadableVariant refuses. Every
// section counts, since a write parses them all.
QVector<QPair<int, int>> unreadableEntries(const QByteArray &text);

// The text without those lines; nothing else changes.
QByteArray withoutUnreadableEntries(const QByteArray &text);

// The files QSettings reads for the keys that store's own file lacks: the organisation's, the system's.
QStringList fallbackFiles(const QSettings &store);

// Takes the unreadable lines out of store's file before store parses it, under the lock
// QSettings itself takes to write (waiting up to lockWaitMs for it), and makes store read
// the file again. A fallback file that holds one is not read at all. False when the store's
// own file still holds one: it could not be rewritten, and store must neither read nor
// write it, since in QSettings' own format either would make it parse that line.
bool setAsideUnreadableValues(QSettings &store, int lockWaitMs = 5000);

// The values of a store whose file could not be rewritten, read by QSettings itself from a
// copy of that file without its unreadable lines, then from the fallback files when store
// reads them. The copy is held in memory: a full disk or a read-only folder must not keep
// the user's settings from being read.
class ReadableView
{
public:
    explicit ReadableView(const QSettings &store);
    ~ReadableView();
    ReadableView(const ReadableView &) = delete;
    ReadableView &operator=(const ReadableView &) = delete;

    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &defaultValue) const;

private:
    std::unique_ptr<settingsformat::IniCopy> m_copy;
    std::vector<std::unique_ptr<QSettings>> m_files;
};

} // namespace settingsguard

#endif
