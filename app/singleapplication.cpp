#include "app/singleapplication.h"

#include "platform/runningmarker.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <unistd.h>

namespace {

// This user's login session: logind's session id when there is one, else the X display.
QByteArray sessionKey()
{
    QByteArray session = qgetenv("XDG_SESSION_ID");
    if (session.isEmpty())
        session = qgetenv("DISPLAY");
    return session;
}

QByteArray instanceName()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8());
    hash.addData("\n", 1);
    hash.addData(sessionKey());
    return "quillmere-instance-" + QByteArray::number(::getuid()) + '-' + hash.result().toHex().left(24);
}

} // namespace

// QApplication's third parameter is the compile-version flags, not a GUI switch: it keeps its default.
SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv), m_claim(std::make_unique<RunningMarker>(instanceName()))
{}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::isRunning() const
{
    return m_claim->alreadyExists();
}
