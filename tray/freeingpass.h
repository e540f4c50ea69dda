#ifndef QUILLMERE_TRAY_FREEINGPASS_H
#define QUILLMERE_TRAY_FREEINGPASS_H

#include <QtGlobal>

// The pieces of the freeing pass that do not need the tray window.
namespace freeing {

// The size of a first claim from an available-memory figure: one byte more than
// the figure, at least 128 KiB, and never more than 2 GiB less 1 byte.
quint32 blockSizeFor(quint64 available);

// Claims the largest block that level 1, 2 or 3 finds, starting from the size for
// available and shrinking after every failed claim; writes the block's first and
// last byte. Returns nullptr when the level's sizes run out; size is the block's size.
void *claimBlock(int level, quint64 available, quint32 &size);

// The pass's counters. They live as long as the process; tests read and set them.
struct Counters
{
    int tickCounter = 0;
    int levelOneCounter = 0;
    int levelTwoCounter = 0;
};
Counters &counters();

} // namespace freeing

#endif
