#include "platform/platform.h"

namespace platform {

// Not built yet: the per-volume trash lands with the disk-cleaner work.
QStringList Platform::mountPoints()
{
    return {};
}

} // namespace platform
