#include "platform/memorystatus.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's status files stay open and are re-read from offset 0 on every sample:
// that costs a few microseconds, where opening them anew would cost several times more.
class ProcFile
{
public:
    explicit ProcFile(const char *path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~ProcFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProcFile(const ProcFile &) = delete;
    ProcFile &operator=(const ProcFile &) = delete;

    // Reads the whole file into buffer (NUL-terminated); false on failure.
    bool read(char *buffer, size_t size)
    {
        if (m_fd < 0)
            return false;
        size_t used = 0;
        while (used + 1 < size) {
            const ssize_t n = ::pread(m_fd, buffer + used, size - 1 - used, static_cast<off_t>(used));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (n == 0)
                break;
            used += static_cast<size_t>(n);
        }
        buffer[used] = '\0';
        return used > 0;
    }

private:
    int m_fd;
};

// Finds "name:" at the start of a line and reads the number after it (in kB for these files).
bool field(const char *text, const char *name, quint64 &value)
{
    const size_t length = std::strlen(name);
    for (const char *line = text; line && *line; line = std::strchr(line, '\n')) {
        if (*line == '\n')
            ++line;
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            char *end = nullptr;
            errno = 0;
            const unsigned long long number = std::strtoull(line + length + 1, &end, 10);
            if (end == line + length + 1 || errno != 0)
                return false;
            value = number;
            return true;
        }
    }
    return false;
}

} // namespace

bool parseMemoryStatus(const char *meminfo, const char *statm, quint64 pageSize, quint64 addressSpaceLimit,
                       MemoryStatus &status)
{
    quint64 totalKB = 0, availKB = 0, commitLimitKB = 0, committedKB = 0;
    if (!field(meminfo, "MemTotal", totalKB) || !field(meminfo, "MemAvailable", availKB) ||
        !field(meminfo, "CommitLimit", commitLimitKB) || !field(meminfo, "Committed_AS", committedKB) || totalKB == 0)
        return false;

    // The first field of statm is the size of the address space in use, in pages.
    char *end = nullptr;
    errno = 0;
    const quint64 vmPages = std::strtoull(statm, &end, 10);
    if (end == statm || errno != 0)
        return false;

    // The user address space of x86-64, unless a resource limit makes it smaller.
    const quint64 addressSpace = qMin((quint64(1) << 47) - 4096, addressSpaceLimit);

    const quint64 total = totalKB * 1024;
    const quint64 avail = qMin(availKB, totalKB) * 1024;
    const quint64 vmSize = vmPages * pageSize;
    status.totalPhys = total;
    status.availPhys = avail;
    status.memoryLoad = static_cast<quint32>((total - avail) * 100 / total);
    // With the default overcommit the commit limit is not enforced, and the room left may be negative.
    status.availPageFile = commitLimitKB > committedKB ? (commitLimitKB - committedKB) * 1024 : 0;
    status.availVirtual = addressSpace > vmSize ? addressSpace - vmSize : 0;
    return true;
}

bool Platform::memoryStatus(MemoryStatus &status)
{
    static ProcFile meminfo("/proc/meminfo");
    // statm rather than status: the same address-space size for a fraction of the cost.
    static ProcFile self("/proc/self/statm");
    static const quint64 pageSize = quint64(::sysconf(_SC_PAGESIZE));

    char meminfoText[8192];
    char statmText[256];
    struct rlimit limit;
    if (!meminfo.read(meminfoText, sizeof meminfoText) || !self.read(statmText, sizeof statmText))
        return false;
    const quint64 addressSpaceLimit = ::getrlimit(RLIMIT_AS, &limit) == 0 ? quint64(limit.rlim_cur) : RLIM_INFINITY;
    return parseMemoryStatus(meminfoText, statmText, pageSize, addressSpaceLimit, status);
}

quint64 Platform::uptimeMs()
{
    struct timespec now;
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    return quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1000000;
}

} // namespace platform
