#ifndef QUILLMERE_PLATFORM_RUNNINGMARKER_H
#define QUILLMERE_PLATFORM_RUNNINGMARKER_H

#include <QByteArray>

// A machine-wide marker that says "a copy of the program runs": an abstract Unix
// socket bound under a fixed name. Binding is atomic, so of two copies started at
// the same moment exactly one gets it, and the name vanishes with its process.
class RunningMarker
{
public:
    explicit RunningMarker(const QByteArray &name);
    ~RunningMarker();

    RunningMarker(const RunningMarker &) = delete;
    RunningMarker &operator=(const RunningMarker &) = delete;

    // Another process holds the marker.
    bool alreadyExists() const { return m_exists; }
    // This process holds the marker (false also when it could not be created for another reason).
    bool isHeld() const { return m_fd >= 0; }
    void close();

private:
    int m_fd = -1;
    bool m_exists = false;
};

#endif
