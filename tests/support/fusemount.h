#ifndef QUILLMERE_TESTS_FUSEMOUNT_H
#define QUILLMERE_TESTS_FUSEMOUNT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>

namespace testenv {

// A FUSE file system whose daemon is the test itself, speaking the kernel's protocol on
// /dev/fuse: the mount and the opening handshake. What is answered after that is up to the
// subclass.
class FuseMount
{
public:
    enum class Status
    {
        Mounted,
        Unavailable, // no FUSE here, or no right to mount: the caller skips
        Failed
    };

    virtual ~FuseMount();
    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    // Mounts over at, an existing folder, or a file when file is true, open to every user (a
    // process of another user would otherwise be refused before any request is sent). why
    // tells what went wrong. After the handshake the connection's descriptor does not block.
    Status mount(const QString &at, bool file, QString &why);

    // Aborts the connection: every request waiting for an answer fails at once, and new ones too.
    virtual void abort();

    // "GETATTR (3)" and the like, for failure messages.
    static QString describe(const QList<quint32> &opcodes);

    // The request for statx's times and birth time, newer than the kernel header we build with.
    static constexpr quint32 statxOpcode = 52;

protected:
    FuseMount() = default;

    // The kernel refuses reads into less than this, whatever the request.
    static constexpr size_t readBufferSize = 64 * 1024;

    int m_fd = -1;

private:
    QByteArray m_point;
};

} // namespace testenv

#endif
