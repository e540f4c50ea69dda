#ifndef QUILLMERE_CLEANER_TEMPFILES_H
#define QUILLMERE_CLEANER_TEMPFILES_H

#include <QString>

// True as soon as an enabled, safe temporary folder holds an old file or link.
bool hasTempFilesToDelete();

// Deletes the old files and folders of every enabled source, counts them, and when
// something went saves the totals and refreshes the statistics dialog.
void deleteTempFiles();

// Safety test of one candidate folder.
bool isCleanableTempDir(const QString &path);

// True when a canonical absolute path is, or lies inside, one of the operating system's own folders.
bool liesInSystemFolder(const QString &path);

// Recursive search for one old file or link below path.
bool hasOldFilesIn(const QString &path);

// Recursive deletion of the old entries below path.
void deleteOldFilesIn(const QString &path);

#endif
