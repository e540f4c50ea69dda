#ifndef QUILLMERE_PLATFORM_MEMORYSTATUS_H
#define QUILLMERE_PLATFORM_MEMORYSTATUS_H

#include "platform/platform.h"

namespace platform {

// Fills status from the texts of /proc/meminfo and /proc/self/statm (NUL-terminated),
// the page size and the RLIMIT_AS value (RLIM_INFINITY for none). False, with status
// untouched, when a field is missing or not a number, or the total is 0.
bool parseMemoryStatus(const char *meminfo, const char *statm, quint64 pageSize, quint64 addressSpaceLimit,
                       MemoryStatus &status);

} // namespace platform

#endif
