#include "app/settings.h"

#include "app/autostart.h"
#include "app/globals.h"
#include "app/settingsformat.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>

namespace {

// False when the store's file existed at load but could not be read in full. Its keys are then
// unknown, and a write would put this run's defaults over them: nothing is written in this run.
bool fileReadable = true;

// True while changes given to the store may not be in its file yet.
bool pending = false;
QTimer *retryTimer = nullptr;
bool writeQueued = false;

// A disk gets space again and a folder its write bit without a word: try again now and then.
void startRetrying()
{
    if (!retryTimer && QCoreApplication::instance()) {
        retryTimer = new QTimer(QCoreApplication::instance());
        retryTimer->setInterval(2000);
        QObject::connect(retryTimer, &QTimer::timeout, [] { writePendingSettings(); });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { writePendingSettings(); });
    }
    if (retryTimer && !retryTimer->isActive())
        retryTimer->start();
}

// The store writes what it was given once control returns to the event loop; whether that
// reached the file is seen right after. While the retry runs, it alone tries again.
void writeLater()
{
    if (writeQueued || !QCoreApplication::instance() || (retryTimer && retryTimer->isActive()))
        return;
    writeQueued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            writeQueued = false;
            writePendingSettings();
        },
        Qt::QueuedConnection);
}

void change(const QString &key, const QVariant &value)
{
    if (!fileReadable)
        return;
    pending = true;
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    writeLater();
}

// The text stored under key, without the quotes that may stand around it; false when there is none.
bool storedText(const char *key, QString &text)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid())
        return false;
    text = value.toString().trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).trimmed();
    return true;
}

void readBool(const char *key, bool &global)
{
    QString text;
    if (storedText(key, text))
        global = QVariant(text).toBool();
}

// An optional sign and decimal digits, as the store writes integers.
bool isWholeNumber(const QString &text)
{
    const int digitsFrom = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.size() == digitsFrom)
        return false;
    for (int i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A stored whole number clamped to minimum..maximum by its full value: converting straight to
// int keeps the low 32 bits of a longer number, so 2^32 + 1 hours would read as 1 and let the
// cleaner delete files an hour old. Anything else keeps the default. False when a value is
// stored but is no whole number.
bool readInt(const char *key, int &global, int minimum, int maximum)
{
    QString text;
    if (!storedText(key, text))
        return true;
    if (!isWholeNumber(text))
        return false;
    bool fits = false;
    qint64 number = text.toLongLong(&fits);
    // Too long even for 64 bits, yet its sign still tells which end of the range it lies beyond.
    if (!fits)
        number = text.startsWith(QLatin1Char('-')) ? minimum : maximum;
    global = int(qBound(qint64(minimum), number, qint64(maximum)));
    return true;
}

void readTotal(const char *key, quint64 &global)
{
    QString text;
    bool converts = false;
    const quint64 number = storedText(key, text) ? text.toULongLong(&converts) : 0;
    if (converts)
        global = number;
}

} // namespace

bool hasCatalogueFor(const QString &code)
{
    return QFile::exists(QStringLiteral(":/translations") + QStringLiteral("/quillmere_%1.qm").arg(code));
}

QString defaultLanguageFor(const QString &localeName)
{
    if (hasCatalogueFor(localeName))
        return localeName;
    QString language = localeName;
    language.truncate(qMax(0, language.lastIndexOf(QLatin1Char('_'))));
    if (hasCatalogueFor(language))
        return language;
    return QStringLiteral("en");
}

void readSystemInfo()
{
    platform::Platform &system = platform::instance();

    // A failed sample leaves the load values (no total), which every reader guards against.
    platform::MemoryStatus status;
    if (system.memoryStatus(status)) {
        freeMemoryPercent = 100 - static_cast<int>(status.memoryLoad);
        totalPhysMemory = status.totalPhys;
        availPhysMemory = status.availPhys;
    }

    windowsDirectory = QDir::fromNativeSeparators(system.windowsDirectory());
    systemDirectory = QDir::fromNativeSeparators(system.systemDirectory());
}

void loadSettings()
{
    firstScreenDone = false;
    startWithWindowsFlag = true;
    pauseFlag = false;
    analysisPower = 1;

    languageName = defaultLanguageFor(QLocale::system().name());

    gainedMem1 = 0;
    gainedMem2 = 0;
    tempFilesSize = 0;
    tempFilesSizeBytes = 0;
    tempFilesNumber = 0;
    trashSize = 0;
    trashSizeBytes = 0;
    trashNumber = 0;
    atStartDelTempFlag = true;
    delTempDirFlag = true;
    delTempEnvFlag = false;
    delTempWinFlag = false;
    delTempDrivesFlag = false;
    delTempHours = 24;
    delTempMessageFlag = false;
    atStartCleanTrashFlag = false;
    trashSoundFlag = false;
    trashMessageFlag = false;

    // The store reads its file again when it changed since the last read.
    settings.sync();
    fileReadable = settingsformat::readable(settings.fileName());

    readBool("FirstScreenDone", firstScreenDone);
    if (settings.contains(QStringLiteral("StartWithWindowFlag"))) {
        readBool("StartWithWindowFlag", startWithWindowsFlag);
    } else {
        startWithWindowsFlag = true;
        writeSetting(QStringLiteral("StartWithWindowFlag"), QVariant(true));
    }
    readBool("PauseFlag", pauseFlag);
    if (settings.contains(QStringLiteral("PowerLevel")))
        removeSetting(QStringLiteral("PowerLevel"));
    readInt("AnalysisPower", analysisPower, 1, 7);

    QString language;
    if (storedText("LanguageName", language) && hasCatalogueFor(language))
        languageName = language;

    readTotal("GainedMem1", gainedMem1);
    readTotal("GainedMem2", gainedMem2);
    readTotal("TempFilesSize", tempFilesSize);
    readTotal("TempFilesSizeBytes", tempFilesSizeBytes);
    readTotal("TempFilesNumber", tempFilesNumber);
    readTotal("TrashSize", trashSize);
    readTotal("TrashSizeBytes", trashSizeBytes);
    readTotal("TrashNumber", trashNumber);

    readBool("AtStartDelTempFlag", atStartDelTempFlag);
    readBool("DelTempDirFlag", delTempDirFlag);
    readBool("DelTempEnvFlag", delTempEnvFlag);
    readBool("DelTempWinFlag", delTempWinFlag);
    readBool("DelTempDrivesFlag", delTempDrivesFlag);
    // An age stored in another form (a typed value, a fraction) may stand for far more hours
    // than the default: nothing is cleaned at start on the default's word.
    if (!readInt("DelTempHours", delTempHours, 1, 999))
        atStartDelTempFlag = false;
    readBool("DelTempMessageFlag", delTempMessageFlag);
    readBool("AtStartCleanTrashFlag", atStartCleanTrashFlag);
    readBool("TrashSoundFlag", trashSoundFlag);
    readBool("TrashMessageFlag", trashMessageFlag);

    if (!fileReadable) {
        // Defaults stand in for choices that may say otherwise: nothing runs on their behalf.
        firstScreenDone = true;
        atStartDelTempFlag = false;
        atStartCleanTrashFlag = false;
        startWithWindowsFlag = isInWindowsStartup();
    }
}

void addToSplitTotal(quint64 &units, quint64 &remainder, quint64 amount, SplitUnit unit)
{
    const int shift = static_cast<int>(unit);
    const quint64 mask = (quint64(1) << shift) - 1;
    const quint64 t = remainder + amount;
    units += t >> shift;
    remainder = t & mask;
}

void writeSetting(const QString &key, const QVariant &value)
{
    change(key, value);
}

void removeSetting(const QString &key)
{
    change(key, QVariant());
}

bool writePendingSettings()
{
    if (!pending)
        return true;
    // The store keeps the changes that failed and writes them again at its next sync. A store of
    // its own on the same file shares them, and its status tells of this sync alone.
    QSettings store(settings.fileName(), settingsformat::format());
    store.sync();
    if (store.status() != QSettings::NoError) {
        startRetrying();
        return false;
    }
    pending = false;
    if (retryTimer)
        retryTimer->stop();
    return true;
}
