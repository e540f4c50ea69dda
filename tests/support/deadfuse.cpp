/*
 * Collects the opcodes of the requests waiting on the FUSE descriptor, in the order read, and
 * never answers any of them.
 */
#include "support/deadfuse.h"

#include <cerrno>
#include <cstring>
#include <linux/fuse.h>
#include <unistd.h>
#include <vector>

namespace testenv {

QList<quint32> DeadFuseMount::takeRequests()
{
    QList<quint32> opcodes;
    if (m_fd < 0)
        return opcodes;
    std::vector<char> buffer(readBufferSize);
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Any read result shorter than a fuse_in_header ends the collection, including an error
        // other than EINTR.
        if (n < ssize_t(sizeof(fuse_in_header)))
            return opcodes;
        fuse_in_header in;
        // The header is copied out because the char buffer need not be aligned for fuse_in_header.
        std::memcpy(&in, buffer.data(), sizeof in);
        opcodes << in.opcode;
    }
}

} // namespace testenv
