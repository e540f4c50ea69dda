#ifndef QUILLMERE_TESTS_DEADFUSE_H
#define QUILLMERE_TESTS_DEADFUSE_H

#include "support/fusemount.h"

namespace testenv {

// A FUSE file system whose daemon stopped: it answers the opening handshake and nothing after,
// so any request the kernel sends waits until the connection is aborted. The requests can be
// taken off the queue and named.
class DeadFuseMount : public FuseMount
{
public:
    DeadFuseMount() = default;

    // The opcodes of the requests the kernel has queued since the handshake, taken off the queue.
    QList<quint32> takeRequests();
};

} // namespace testenv

#endif
