#include "platform/platform.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

// Not built yet: a truthful open lands with the documents work.
bool Platform::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace platform
