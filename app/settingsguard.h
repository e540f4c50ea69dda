#ifndef QUILLMERE_APP_SETTINGSGUARD_H
#define QUILLMERE_APP_SETTINGSGUARD_H

#include <QByteArray>
#include <QPair>
#include <QVector>

class QSettings;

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

// Takes the unreadable lines out of store's file before store parses it, under the lock
// QSettings itself takes to write, and makes store read the file again. A fallback file
// (the organisation's, the system's) that holds one is not read at all. False when the
// store's own file still holds one: it could not be rewritten, and must not be read.
bool setAsideUnreadableValues(QSettings &store);

} // namespace settingsguard

#endif
