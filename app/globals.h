#ifndef QUILLMERE_APP_GLOBALS_H
#define QUILLMERE_APP_GLOBALS_H

// Program-wide state shared by the three windows and the cleaning functions.
// Everything here is used on the GUI thread only.

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QTranslator>

class mainWindow;
class optionsWindow;
class statsWindow;

// Last memory sample.
extern int freeMemoryPercent;
extern quint64 totalPhysMemory;
extern quint64 availPhysMemory;

// System folders, boot time and the start flag.
extern QString windowsDirectory;
extern QString systemDirectory;
extern QDateTime bootTime;
extern bool isStarting;

// Translators and the settings store.
extern QTranslator appTranslator;
extern QTranslator qtTranslator;
extern QSettings settings;

// The three windows: created at start-up, never deleted.
extern optionsWindow *theOptionsWindow;
extern statsWindow *theStatsWindow;
extern mainWindow *theMainWindow;

// Program settings.
extern bool firstScreenDone;
extern bool startWithWindowsFlag;
extern bool pauseFlag;
extern int analysisPower;
extern QString languageName;

// Totals since installation, kept as split totals (see addToSplitTotal).
extern quint64 gainedMem1;
extern quint64 gainedMem2;
extern quint64 tempFilesSize;
extern quint64 tempFilesSizeBytes;
extern quint64 tempFilesNumber;
extern quint64 trashSize;
extern quint64 trashSizeBytes;
extern quint64 trashNumber;

// Session counters, never persisted.
extern quint64 sessionFreedKB;
extern quint64 sessionTempBytes;
extern quint64 sessionTempCount;
extern quint64 sessionTrashBytes;
extern quint64 sessionTrashCount;

// Cleaning options.
extern bool atStartDelTempFlag;
extern bool delTempDirFlag;
extern bool delTempEnvFlag;
extern bool delTempWinFlag;
extern bool delTempDrivesFlag;
extern int delTempHours;
extern bool delTempMessageFlag;
extern bool atStartCleanTrashFlag;
extern bool trashSoundFlag;
extern bool trashMessageFlag;

// The boot moment, to the second, from an uptime in milliseconds and the current local time.
QDateTime bootTimeFrom(const QDateTime &now, quint64 uptimeMs);

#endif
