#include "cleaner/trash.h"

// Not built yet: the trash lands with the disk-cleaner work.
int queryRecycleBin(RecycleBinInfo &info, bool)
{
    info = RecycleBinInfo();
    return 0;
}
void emptyRecycleBin() {}
