#ifndef QUILLMERE_TESTS_TESTENVIRONMENT_H
#define QUILLMERE_TESTS_TESTENVIRONMENT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace testenv {

// The private root of this test (set by CTest). Aborts the test when HOME, the XDG
// folders or TMPDIR are not below it, so a test never runs against real folders.
QString root();

// Creates (empty) the private folders again: home, config, data, xdg, runtime, tmp.
void resetFolders();

// Empties the program's settings store.
void clearSettings();

// Writes text as the settings file and makes the store read it again.
void writeSettingsFile(const QByteArray &contents);

// Unsets every spelling of TMP and TEMP, so the environment source of the cleaner
// sees no folder of the calling shell.
void clearTempEnvironment();

// The private home trash, and items put into it (a file under files/ with its
// description under info/), named item0, item1, ...
QString homeTrash();
void putInTrash(int items);
int itemsInTrash();

// Files named old0.tmp, old1.tmp, ... in the temporary folder (old once the test
// moves the clock ahead), and how many of them are left.
QString tempFile(int i);
void makeTempFiles(int count);
int tempFilesLeft();

// The user to whom file modes apply: this process's own when it is not root, else
// nobody (65534), since root opens and changes any folder whatever its mode.
uid_t unprivilegedUid();

// Gives path and everything below it to that user and its group; links are changed
// themselves, never what they point at.
bool giveToUnprivileged(const QString &path);

// Runs body as that user: in this process when it is not root, else in a child process
// that gives up root for good first (its changes to globals stay in the child).
// results receives what body returned, or stays empty when the child died. False when
// the child could not become that user or could not enter folder.
bool asUnprivileged(const QString &folder, const std::function<QList<qint64>()> &body, QList<qint64> &results);

// A mount made for one test, detached again when it goes out of scope.
class Mount
{
public:
    Mount() = default;
    ~Mount();
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    // False when mounting is not allowed here (the caller skips its case then).
    bool bind(const QString &from, const QString &at);
    bool tmpfs(const QString &at, const QByteArray &options);

private:
    QByteArray m_point;
};

// Runs body in a child process with a mount namespace of its own, in which an empty tmpfs lies
// over folder (a machine folder such as /tmp: the machine never sees the change).
// results receives what body returned, or stays empty when the child died. False when the
// child could not get such a namespace and mount.
bool overPrivateTmpfs(const QString &folder, const std::function<QList<qint64>()> &body, QList<qint64> &results);

} // namespace testenv

#endif
