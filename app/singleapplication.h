#ifndef QUILLMERE_APP_SINGLEAPPLICATION_H
#define QUILLMERE_APP_SINGLEAPPLICATION_H

#include <QApplication>

#include <memory>

class RunningMarker;

// A QApplication that knows whether another instance of the same executable runs
// in this user's session. The claim is an abstract Unix socket, so it vanishes with
// its process, even one killed with SIGKILL.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    bool isRunning() const;

private:
    std::unique_ptr<RunningMarker> m_claim;
};

#endif
