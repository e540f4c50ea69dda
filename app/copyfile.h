#ifndef QUILLMERE_APP_COPYFILE_H
#define QUILLMERE_APP_COPYFILE_H

#include <QString>

// Copies source to target through QFile (the source may be a resource path).
// 0 copied, 1 source unreadable, 2 target unwritable, 3 short write, 4 size mismatch.
int copyFile(const QString &source, const QString &target);

// As copyFile, but the target is created and must not exist yet: a file or a link at its
// name gives 2 and is left as it is, never truncated or followed. A new file gets the
// mode 0644 (less the umask). A file created but not filled in full (3 or 4) is removed again.
int copyToNewFile(const QString &source, const QString &target);

// Writes the embedded licence and documentation files into folder where they are
// missing or differ in size from the embedded ones. A link at a document's name is
// replaced, never followed, and a hard link's other name keeps its mode. A document that
// cannot be written in full (a full disk) is not left behind. Failures are silent.
void writeDocuments(const QString &folder);

#endif
