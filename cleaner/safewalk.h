#ifndef QUILLMERE_CLEANER_SAFEWALK_H
#define QUILLMERE_CLEANER_SAFEWALK_H

// A walk over a folder tree that works with directory descriptors only. Every entry
// is reached relative to the descriptor of the folder that listed it, never by
// resolving a path again, so another user who swaps a folder for a link while we
// walk cannot steer us outside the tree. Links are never followed, and the walk
// does not enter another file system mounted below the tree.

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace safewalk {

// The two modes that judge age leave alone every folder, the top included, that another
// process holds with a BSD lock (flock), and count an entry old only when the folders
// between it and the top are old by their status-change times too.
enum class Mode
{
    FindOld,   // stop at the first old file or link
    DeleteOld, // delete old files and links, then old folders once empty
    RemoveAll, // delete everything, opening up the user's own folders that lack an owner's bit
    SumSizes   // add up the sizes of everything but folders
};

struct Result
{
    bool found = false; // FindOld: an old file or link was seen
    quint64 count = 0;  // files and links deleted
    quint64 bytes = 0;  // their sizes (SumSizes: the total)
};

// The age limit in milliseconds since the epoch, asked for afresh at every folder visited.
using LimitFunction = std::function<qint64()>;

// A folder as the kernel knows it: its device and inode, whatever path leads to it.
struct FolderId
{
    bool valid = false;
    quint64 dev = 0;
    quint64 ino = 0;
};

// Folders a walk never enters, by identity: another name for one of them (a bind mount,
// a link higher up) is recognised too.
using FolderIds = std::vector<FolderId>;

// The identity of the process's current folder, found even when its mode lets nobody in.
FolderId currentFolder();

// The identity of the folder at path, links followed; invalid when there is none.
FolderId folderAt(const QByteArray &path);

// Opens a folder given by an absolute path for walking: the last component must not
// be a link and, where the kernel allows, no component may be. -1 when that fails.
int openFolder(const QByteArray &path);

// Opens the folder name below dirfd without following a link; -1 when that fails.
int openFolderAt(int dirfd, const char *name);

// Walks the folder open at dirfd, which it closes when done. The folders of skip, wherever
// they lie in the tree (the tree's own top included), are neither entered nor removed.
Result walk(int dirfd, Mode mode, const LimitFunction &limit = LimitFunction(), const FolderIds &skip = FolderIds());

// For tests: called after a walk removed the entry name from the folder open at dirfd, so that a
// test can look at what holds at that moment. None is set in the program.
using RemovalHook = void (*)(int dirfd, const char *name);
void setRemovalHook(RemovalHook hook);

// Removes the entry name below dirfd, a folder with everything in it (as RemoveAll does). True when it is gone.
bool removeEntry(int dirfd, const char *name);

// Size of the entry name below dirfd: a file's or link's own size, a folder's content summed.
quint64 entrySize(int dirfd, const char *name);

// The names in the folder open at dirfd, "." and ".." left out, each ended by a NUL byte.
// False when the folder cannot be read.
bool listFolder(int dirfd, QByteArray &names);

// Calls visit with each name of a list made by listFolder.
template <class Visit>
void forEachName(const QByteArray &names, Visit visit)
{
    const char *end = names.constData() + names.size();
    for (const char *name = names.constData(); name < end; name += qstrlen(name) + 1)
        visit(name);
}

} // namespace safewalk

#endif
