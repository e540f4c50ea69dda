#ifndef QUILLMERE_TESTS_HUNGSOUNDSERVER_H
#define QUILLMERE_TESTS_HUNGSOUNDSERVER_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace testenv {

// A sound server that hangs, as a PulseAudio or pipewire-pulse that stopped: it listens on a
// Unix socket (libpulse looks for the user's server at $XDG_RUNTIME_DIR/pulse/native), accepts
// every connection and never reads or answers. libpulse gives such a connection up, and closes
// it, only when its reply timeout (30 s) fires.
class HungSoundServer
{
public:
    // Listens at path, making its folder (mode 0700, as libpulse wants it) when missing.
    explicit HungSoundServer(const QString &path);
    ~HungSoundServer();
    HungSoundServer(const HungSoundServer &) = delete;
    HungSoundServer &operator=(const HungSoundServer &) = delete;

    bool listening() const { return m_listener >= 0; }

    // Accepts the connections waiting, without blocking; how many were accepted so far.
    int connections();

    // How many of the accepted connections their client has not closed yet.
    int openConnections();

    // Closes every accepted connection, as a server that restarts: libpulse gives them up at
    // once. They still count among the connections accepted.
    void dropConnections();

private:
    QByteArray m_path;
    int m_listener = -1;
    QList<int> m_clients;
    int m_dropped = 0;
};

} // namespace testenv

#endif
