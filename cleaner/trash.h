#ifndef QUILLMERE_CLEANER_TRASH_H
#define QUILLMERE_CLEANER_TRASH_H

#include <QtGlobal>

// What the trash folders of the user hold.
struct RecycleBinInfo
{
    qint64 size = 0;     // bytes (only filled when asked for)
    qint64 numItems = 0; // trashed items
};

// Queries every trash folder of the user: the home trash and those of the mounted
// volumes. Counting items is cheap; sizes are summed only when withSizes is true.
// Returns 0 on success, non-zero when the home trash exists but cannot be read.
int queryRecycleBin(RecycleBinInfo &info, bool withSizes);

// Empties every trash folder and counts what went.
void emptyRecycleBin();

#endif
