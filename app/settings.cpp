#include "app/settings.h"

#include "app/globals.h"
#include "app/settingsformat.h"
#include "app/settingsguard.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QLocale>
#include <QTimer>
#include <QVariant>

#include <cmath>
#include <memory>

namespace {

// Set while the store's file holds a value QSettings cannot parse and could not be rewritten:
// loadSettings then reads through it, and writes wait in heldWrites without reaching the store
// until the file is clean.
std::unique_ptr<settingsguard::ReadableView> heldView;
struct HeldWrite
{
    QString key;
    QVariant value; // invalid for a removal
    bool remove;
};
// Writes not yet known to be in the file: while heldView is set, every write; otherwise those
// given to the store since its file last took them. A full disk makes the store's write fail
// whole, and the store keeps the changes only until a later write of its own.
QVector<HeldWrite> heldWrites;
QTimer *retryTimer = nullptr;
bool checkQueued = false;

void holdWrite(const QString &key, const QVariant &value, bool remove)
{
    for (int i = 0; i < heldWrites.size(); ++i) {
        if (heldWrites.at(i).key == key) {
            heldWrites.remove(i);
            break;
        }
    }
    heldWrites.append({key, value, remove});
}

// A disk gets space again and a lock is let go without a word: try again now and then, so
// that the file is cleaned and what waits is written while the program runs.
void startRetrying()
{
    if (!retryTimer && QCoreApplication::instance()) {
        retryTimer = new QTimer(QCoreApplication::instance());
        retryTimer->setInterval(2000);
        QObject::connect(retryTimer, &QTimer::timeout, [] { flushHeldSettings(0); });
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { flushHeldSettings(1000); });
    }
    if (retryTimer && !retryTimer->isActive())
        retryTimer->start();
}

// True when the store's file holds every held write as it would be written.
bool heldWritesInFile()
{
    if (heldWrites.isEmpty())
        return true;
    QSettings::SettingsMap stored;
    if (!settingsformat::keysInFile(settings.fileName(), stored))
        return false;
    for (const HeldWrite &write : qAsConst(heldWrites)) {
        const auto it = stored.constFind(write.key);
        const bool holds = write.remove ? it == stored.cend()
                                        : it != stored.cend() &&
                                              settingsformat::valueText(*it) == settingsformat::valueText(write.value);
        if (!holds)
            return false;
    }
    return true;
}

// Has the store write what the file does not hold yet, giving it the held writes again, since
// the store forgets none of them but retries only at its next write. False while they wait.
bool writeHeldWrites()
{
    if (!heldWritesInFile()) {
        for (const HeldWrite &write : qAsConst(heldWrites)) {
            if (write.remove)
                settings.remove(write.key);
            else
                settings.setValue(write.key, write.value);
        }
        settings.sync();
        if (!heldWritesInFile()) {
            startRetrying();
            return false;
        }
    }
    heldWrites.clear();
    if (retryTimer)
        retryTimer->stop();
    return true;
}

// The store writes what it was given once control returns to the event loop; whether that
// reached the file is seen right after.
void checkWriteLater()
{
    if (checkQueued || !QCoreApplication::instance() || (retryTimer && retryTimer->isActive()))
        return;
    checkQueued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            checkQueued = false;
            if (!heldView)
                writeHeldWrites();
        },
        Qt::QueuedConnection);
}

QVariant storedValue(const QString &key, const QVariant &defaultValue)
{
    return heldView ? heldView->value(key, defaultValue) : settings.value(key, defaultValue);
}

bool isStored(const QString &key)
{
    return heldView ? heldView->contains(key) : settings.contains(key);
}

// A stored value is taken only when it really converts to the key's type: a text
// such as "abc" under an integer key keeps the default instead of reading as 0.
bool converts(const QVariant &value, int type)
{
    if (!value.canConvert(type))
        return false;
    QVariant copy(value);
    return copy.convert(type);
}

void readBool(const char *key, bool &global, bool defaultValue)
{
    const QVariant value = storedValue(QLatin1String(key), defaultValue);
    if (converts(value, QMetaType::Bool))
        global = value.toBool();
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

// A real number, or false for NaN. Compared as a double: a huge one has no 64-bit value to round to.
bool realNumber(double real, int minimum, int maximum, qint64 &number)
{
    if (std::isnan(real))
        return false;
    number = real <= minimum ? minimum : real >= maximum ? maximum : qRound64(real);
    return true;
}

// A stored number clamped to minimum..maximum by its full value: converting straight to int
// keeps the low 32 bits of a longer number, so 2^32 + 1 hours (as text, or as an unsigned
// long typed by QSettings) would read as 1 and let the cleaner delete files an hour old.
// False when the value is no number: no whole-number text, NaN, a bool, a list, ...
bool clampedNumber(const QVariant &value, int minimum, int maximum, int &clamped)
{
    qint64 number = 0;
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        if (!isWholeNumber(text))
            return false;
        bool fits = false;
        number = text.toLongLong(&fits);
        // Too long even for 64 bits, yet its sign still tells which end of the range it lies beyond.
        if (!fits)
            number = text.startsWith(QLatin1Char('-')) ? minimum : maximum;
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        if (!realNumber(value.toDouble(), minimum, maximum, number))
            return false;
        break;
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isString())
            return clampedNumber(json.toString(), minimum, maximum, clamped);
        if (!json.isDouble() || !realNumber(json.toDouble(), minimum, maximum, number))
            return false;
        break;
    }
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        number = value.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Read unsigned: as a signed number the top half of the range would be negative.
        number = qint64(qMin(value.toULongLong(), quint64(maximum)));
        break;
    default:
        return false;
    }
    clamped = int(qBound(qint64(minimum), number, qint64(maximum)));
    return true;
}

void readInt(const char *key, int &global, int defaultValue, int minimum, int maximum)
{
    clampedNumber(storedValue(QLatin1String(key), defaultValue), minimum, maximum, global);
}

void readTotal(const char *key, quint64 &global)
{
    const QVariant value = storedValue(QLatin1String(key), 0);
    if (converts(value, QMetaType::ULongLong))
        global = value.toULongLong();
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

    // A value that QSettings cannot even parse would end the program at every start. When it
    // cannot be taken out of the file now, every other key is read from a copy without it.
    heldView.reset();
    heldWrites.clear();
    if (retryTimer)
        retryTimer->stop();
    if (!settingsguard::setAsideUnreadableValues(settings)) {
        heldView.reset(new settingsguard::ReadableView(settings));
        startRetrying();
    }

    readBool("FirstScreenDone", firstScreenDone, false);
    if (isStored(QStringLiteral("StartWithWindowFlag"))) {
        readBool("StartWithWindowFlag", startWithWindowsFlag, true);
    } else {
        startWithWindowsFlag = true;
        writeSetting(QStringLiteral("StartWithWindowFlag"), QVariant(true));
    }
    readBool("PauseFlag", pauseFlag, false);
    if (isStored(QStringLiteral("PowerLevel")))
        removeSetting(QStringLiteral("PowerLevel"));
    readInt("AnalysisPower", analysisPower, 1, 1, 7);

    const QVariant language = storedValue(QStringLiteral("LanguageName"), QString());
    if (converts(language, QMetaType::QString) && hasCatalogueFor(language.toString()))
        languageName = language.toString();

    readTotal("GainedMem1", gainedMem1);
    readTotal("GainedMem2", gainedMem2);
    readTotal("TempFilesSize", tempFilesSize);
    readTotal("TempFilesSizeBytes", tempFilesSizeBytes);
    readTotal("TempFilesNumber", tempFilesNumber);
    readTotal("TrashSize", trashSize);
    readTotal("TrashSizeBytes", trashSizeBytes);
    readTotal("TrashNumber", trashNumber);

    readBool("AtStartDelTempFlag", atStartDelTempFlag, true);
    readBool("DelTempDirFlag", delTempDirFlag, true);
    readBool("DelTempEnvFlag", delTempEnvFlag, false);
    readBool("DelTempWinFlag", delTempWinFlag, false);
    readBool("DelTempDrivesFlag", delTempDrivesFlag, false);
    readInt("DelTempHours", delTempHours, 24, 1, 999);
    readBool("DelTempMessageFlag", delTempMessageFlag, false);
    readBool("AtStartCleanTrashFlag", atStartCleanTrashFlag, false);
    readBool("TrashSoundFlag", trashSoundFlag, false);
    readBool("TrashMessageFlag", trashMessageFlag, false);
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
    holdWrite(key, value, false);
    if (!heldView) {
        settings.setValue(key, value);
        checkWriteLater();
    }
}

void removeSetting(const QString &key)
{
    holdWrite(key, QVariant(), true);
    if (!heldView) {
        settings.remove(key);
        checkWriteLater();
    }
}

bool flushHeldSettings(int lockWaitMs)
{
    if (heldView) {
        if (!settingsguard::setAsideUnreadableValues(settings, lockWaitMs))
            return false;
        heldView.reset();
    }
    return writeHeldWrites();
}
