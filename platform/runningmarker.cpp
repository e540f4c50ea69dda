#include "platform/runningmarker.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

RunningMarker::RunningMarker(const QByteArray &name)
{
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The abstract namespace: a leading NUL, no file on disk, gone when the last holder dies.
    const int length = qMin(name.size(), int(sizeof address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(length));
    const socklen_t size = socklen_t(offsetof(struct sockaddr_un, sun_path) + 1 + size_t(length));

    // Close-on-exec, so a program opened from ours does not keep the marker alive.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    if (::bind(m_fd, reinterpret_cast<struct sockaddr *>(&address), size) != 0) {
        m_exists = errno == EADDRINUSE;
        ::close(m_fd);
        m_fd = -1;
    }
}

RunningMarker::~RunningMarker()
{
    close();
}

void RunningMarker::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
