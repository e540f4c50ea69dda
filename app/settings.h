#ifndef QUILLMERE_APP_SETTINGS_H
#define QUILLMERE_APP_SETTINGS_H

#include <QString>
#include <QVariant>

// First memory sample and the Windows-folder stand-ins.
void readSystemInfo();

// Defaults, the interface language from the locale, then the persisted keys.
void loadSettings();

// Writes or removes one key of the store. While the store's file holds a value QSettings
// cannot parse and cannot be rewritten, the change waits in memory until the file is clean.
void writeSetting(const QString &key, const QVariant &value);
void removeSetting(const QString &key);

// Tries again to take unparsable values out of the store's file, waiting up to lockWaitMs
// for its lock, then writes what waited. True when nothing waits any longer.
bool flushHeldSettings(int lockWaitMs);

// The language a locale name selects: the full name, else its language part, else "en".
QString defaultLanguageFor(const QString &localeName);

// True when the program's catalogue for this language code is embedded.
bool hasCatalogueFor(const QString &code);

// Large totals are stored as whole units plus a remainder below one unit.
enum class SplitUnit
{
    KiloBytes = 20, // memory freed: units of 2^20 KB
    Bytes = 30      // files deleted: units of 2^30 bytes
};

// Adds amount to the split total units/remainder, carrying whole units out of the remainder.
void addToSplitTotal(quint64 &units, quint64 &remainder, quint64 amount, SplitUnit unit);

#endif
