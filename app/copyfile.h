#ifndef QUILLMERE_APP_COPYFILE_H
#define QUILLMERE_APP_COPYFILE_H

#include <QString>

// Copies source to target through QFile (the source may be a resource path).
// 0 copied, 1 source unreadable, 2 target unwritable, 3 short write, 4 size mismatch.
int copyFile(const QString &source, const QString &target);

// Writes the embedded licence and documentation files into folder where they are
// missing or differ in size from the embedded ones. A link at a document's name is
// replaced, never followed. Failures are silent.
void writeDocuments(const QString &folder);

#endif
