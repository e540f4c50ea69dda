#ifndef QUILLMERE_TESTS_DEADFUSE_H
#define QUILLMERE_TESTS_DEADFUSE_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace testenv {

// A FUSE file system whose daemon stopped: the test itself speaks the kernel's protocol on
// /dev/fuse, answers the opening handshake and nothing after, so any request the kernel sends
// waits until the connection is aborted. The requests can be taken off the queue and named.
class DeadFuseMount
{
public:
    enum class Status
    {
        Mounted,
        Unavailable, // no FUSE here, or no right to mount: the caller skips
        Failed
    };

    DeadFuseMount() = default;
    ~DeadFuseMount();
    DeadFuseMount(const DeadFuseMount &) = delete;
    DeadFuseMount &operator=(const DeadFuseMount &) = delete;

    // Mounts over at, an existing folder, or a file when file is true, open to every user (a
    // process of another user would otherwise be refused before any request is sent). why
    // tells what went wrong.
    Status mount(const QString &at, bool file, QString &why);

    // The opcodes of the requests the kernel has queued since the handshake, taken off the queue.
    QList<quint32> takeRequests();

    // Aborts the connection: every request waiting for an answer fails at once, and new ones too.
    void abort();

    // "GETATTR (3)" and the like, for failure messages.
    static QString describe(const QList<quint32> &opcodes);

private:
    int m_fd = -1;
    QByteArray m_point;
};

} // namespace testenv

#endif
