/*
 * Binds a non-blocking Unix stream socket at the given path and accepts clients without ever
 * reading from them. Their descriptors are kept open, so the clients see a server that never
 * answers. The count adds the connections already dropped to those still held, so connections()
 * keeps growing across dropConnections().
 */
#include "support/hungsoundserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testenv {

HungSoundServer::HungSoundServer(const QString &path) : m_path(QFile::encodeName(path))
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, so a path that would fill it is refused and the
    // server stays not listening.
    if (size_t(m_path.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
    ::unlink(m_path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    m_listener = fd;
}

HungSoundServer::~HungSoundServer()
{
    for (int fd : qAsConst(m_clients))
        ::close(fd);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.constData());
    }
}

int HungSoundServer::connections()
{
    if (m_listener >= 0) {
        int fd;
        // The listener is non-blocking, so the loop ends with EAGAIN once no connection is
        // waiting.
        while ((fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0)
            m_clients.append(fd);
    }
    return m_dropped + m_clients.size();
}

int HungSoundServer::openConnections()
{
    connections();
    int open = 0;
    for (int fd : qAsConst(m_clients)) {
        // What the client sent stays unread; only its closing is looked at.
        pollfd entry = {fd, POLLRDHUP, 0};
        // POLLRDHUP is reported once the peer has closed; poll returning 0 without waiting means
        // the connection is still open.
        if (::poll(&entry, 1, 0) == 0)
            ++open;
    }
    return open;
}

void HungSoundServer::dropConnections()
{
    connections();
    for (int fd : qAsConst(m_clients))
        ::close(fd);
    m_dropped += m_clients.size();
    m_clients.clear();
}

} // namespace testenv
