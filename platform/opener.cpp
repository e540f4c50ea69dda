#include "platform/opener.h"
#include "platform/platform.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace platform {

bool openDocumentWith(const QString &opener, const QString &path, int timeoutMs)
{
    // xdg-open would only fail later, in a program of its own, on a file that cannot be read.
    QFile document(path);
    if (!QFileInfo(path).isFile() || !document.open(QIODevice::ReadOnly))
        return false;
    document.close();

    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    QEventLoop loop;
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    process->start();
    deadline.start(timeoutMs);
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (process->state() != QProcess::NotRunning) {
        // Still busy at the deadline: let it finish on its own and clean up after it.
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                         &QObject::deleteLater);
        return true;
    }
    const bool opened = process->error() == QProcess::UnknownError && process->exitStatus() == QProcess::NormalExit &&
                        process->exitCode() == 0;
    delete process;
    return opened;
}

bool Platform::openDocument(const QString &path)
{
    // QDesktopServices::openUrl reports success as soon as xdg-open has started, so a
    // missing file or a type without a program would never be reported.
    return openDocumentWith(QStringLiteral("xdg-open"), path, 5000);
}

} // namespace platform
