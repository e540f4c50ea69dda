#ifndef QUILLMERE_TESTS_LIVEFUSE_H
#define QUILLMERE_TESTS_LIVEFUSE_H

#include "support/fusemount.h"

#include <QMutex>

#include <thread>
#include <vector>

namespace testenv {

// A FUSE file system whose daemon, a thread of the test, answers what a walk asks: a root folder
// holding a few entries, each a file or an empty folder. It stands for a network share or FUSE
// mount whose client keeps attributes the server has since changed: LOOKUP answers an entry's
// cached attributes and lets the kernel keep them for an hour, while GETATTR (and STATX, where
// the daemon takes it) answers its fresh ones. Removals are answered and recorded, not made.
class LiveFuseMount : public FuseMount
{
public:
    struct Attributes
    {
        qint64 time = 0; // seconds since the epoch, for every time of the entry
        quint64 size = 0;
    };
    struct Entry
    {
        QByteArray name;
        bool folder = false;
        Attributes cached;
        Attributes fresh;
    };
    enum class Statx
    {
        Refused,  // ENOSYS, as most daemons answer: the kernel asks GETATTR from then on
        Answered, // with the fresh attributes and a birth time
    };

    LiveFuseMount(std::vector<Entry> entries, Statx statx);
    ~LiveFuseMount() override;

    // Mounts over the folder at and starts answering.
    Status mount(const QString &at, QString &why);

    // Stops answering, then aborts the connection.
    void abort() override;

    // The opcodes of the requests received so far, in order.
    QList<quint32> requests() const;

    // The names that UNLINK or RMDIR asked to remove.
    QList<QByteArray> removed() const;

private:
    void serve();
    void answer(const char *request, size_t size);
    void reply(quint64 unique, int error, const void *payload = nullptr, size_t size = 0);

    std::vector<Entry> m_entries;
    std::vector<bool> m_gone;
    Statx m_statx;
    int m_stop = -1; // an eventfd that ends serve()
    std::thread m_daemon;
    mutable QMutex m_mutex;
    QList<quint32> m_requests;
    QList<QByteArray> m_removed;
};

} // namespace testenv

#endif
