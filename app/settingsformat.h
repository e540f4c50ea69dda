#ifndef QUILLMERE_APP_SETTINGSFORMAT_H
#define QUILLMERE_APP_SETTINGSFORMAT_H

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>

class QFileDevice;

// Qt 5's QSaveFile::commit() ignores a write error that shows only when its buffer is flushed,
// and QSettings writes its small files that way: on a disk with room for the lock file but not
// for a new copy of the store, the short copy replaced the file and the write reported success.
// The store therefore keeps the INI files of QSettings' native format under their usual names,
// but through a format of its own: read by QSettings' own parser, written as the text QSettings'
// writer produces (the writer is private to Qt, so iniText repeats it), and a write that does
// not reach the disk in full fails before the copy replaces the file. QSettings then keeps the
// changes in memory and writes them whole at its next write.

namespace settingsformat {

// The registered format, extension "conf": the store's file and its fallback files.
QSettings::Format format();

// The INI text QSettings' writer produces for these keys in a new file, without a codec.
QByteArray iniText(const QSettings::SettingsMap &map);

// The text of one value in that file, after its key and "=".
QByteArray valueText(const QVariant &value);

// Writes data into file, flushes it and syncs it to the disk; false when any of it failed.
bool writeAll(QFileDevice &file, const QByteArray &data);

// The keys the file at path holds: what the last write of this format put there while that
// file is in place as it was written, else as QSettings reads them from the file now. No key
// when there is no file; false when it cannot be read.
bool keysInFile(const QString &path, QSettings::SettingsMap &keys);

// An INI text parsed by QSettings itself from a copy in memory, so that a full disk or a
// read-only folder cannot keep it from being read. Only ever read: QSaveFile follows the
// copy's /proc name to a file of that name in the root folder.
class IniCopy
{
public:
    explicit IniCopy(const QByteArray &text);
    ~IniCopy();
    IniCopy(const IniCopy &) = delete;
    IniCopy &operator=(const IniCopy &) = delete;

    // Null when no copy could be made.
    const QSettings *settings() const { return m_settings.get(); }

private:
    int m_fd = -1;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace settingsformat

#endif
