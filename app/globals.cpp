#include "app/globals.h"

#include "app/basedirs.h"
#include "app/settingsformat.h"
#include "platform/platform.h"

int freeMemoryPercent = 100;
quint64 totalPhysMemory = 0;
quint64 availPhysMemory = 0;

bool isStarting = true;

optionsWindow *theOptionsWindow = nullptr;
statsWindow *theStatsWindow = nullptr;
mainWindow *theMainWindow = nullptr;

bool firstScreenDone = false;
bool startWithWindowsFlag = false;
bool pauseFlag = false;
int analysisPower = 0;

quint64 gainedMem1 = 0;
quint64 gainedMem2 = 0;
quint64 tempFilesSize = 0;
quint64 tempFilesSizeBytes = 0;
quint64 tempFilesNumber = 0;
quint64 trashSize = 0;
quint64 trashSizeBytes = 0;
quint64 trashNumber = 0;

quint64 sessionFreedKB = 0;
quint64 sessionTempBytes = 0;
quint64 sessionTempCount = 0;
quint64 sessionTrashBytes = 0;
quint64 sessionTrashCount = 0;

bool atStartDelTempFlag = false;
bool delTempDirFlag = false;
bool delTempEnvFlag = false;
bool delTempWinFlag = false;
bool delTempDrivesFlag = false;
int delTempHours = 0;
bool delTempMessageFlag = false;
bool atStartCleanTrashFlag = false;
bool trashSoundFlag = false;
bool trashMessageFlag = false;

QDateTime bootTimeFrom(const QDateTime &now, quint64 uptimeMs)
{
    return now.addSecs(-static_cast<qint64>(uptimeMs / 1000));
}

// The object globals, constructed before main in this order and destroyed at exit
// in the reverse order. The settings store names its organisation and application
// itself because no application object exists yet.
QString windowsDirectory;
QString systemDirectory;
QTranslator appTranslator;
QTranslator qtTranslator;
QDateTime bootTime = bootTimeFrom(QDateTime::currentDateTime(), platform::instance().uptimeMs());
// Qt would take a relative XDG_CONFIG_HOME against the current folder: the folders are
// resolved first, so that the store finds the user's file wherever we were started from.
static const bool settingsFoldersResolved = (basedirs::applyToSettings(), true);
// The INI file of Qt's native format, read and written by our own format (see settingsformat.h).
QSettings settings(settingsformat::format(), QSettings::UserScope, QStringLiteral("OSTRAVEN"),
                   QStringLiteral("Quillmere"));
QString languageName;
