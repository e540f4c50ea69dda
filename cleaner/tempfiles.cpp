#include "cleaner/tempfiles.h"

// Not built yet: the cleaner lands with the disk-cleaner work.
bool hasTempFilesToDelete()
{
    return false;
}
void deleteTempFiles() {}
bool isCleanableTempDir(const QString &)
{
    return false;
}
bool hasOldFilesIn(const QString &)
{
    return false;
}
void deleteOldFilesIn(const QString &) {}
