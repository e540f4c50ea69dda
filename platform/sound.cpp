#include "platform/platform.h"

namespace platform {

// Not built yet: the trash sound lands with the disk-cleaner work.
void Platform::playTrashSound() {}

} // namespace platform
