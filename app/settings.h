#ifndef QUILLMERE_APP_SETTINGS_H
#define QUILLMERE_APP_SETTINGS_H

#include <QString>
#include <QVariant>

// First memory sample and the Windows-folder stand-ins.
void readSystemInfo();

// Defaults, the interface language from the locale, then the persisted keys. When the store's
// file exists but cannot be read in full, the user's choices are unknown: nothing is done on
// their behalf in this run (no first-run box, no cleaning at start, the start-with-session
// registration left as it is), and the file is not written.
void loadSettings();

// Writes or removes one key of the store. A write that does not reach the disk stays in memory
// and is tried again every 2 seconds and when the program quits.
void writeSetting(const QString &key, const QVariant &value);
void removeSetting(const QString &key);

// Has the store write the changes its file does not hold yet; true when none wait any longer.
bool writePendingSettings();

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
