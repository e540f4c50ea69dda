#ifndef QUILLMERE_APP_BASEDIRS_H
#define QUILLMERE_APP_BASEDIRS_H

// The XDG base directories, resolved one way for the settings store, the autostart entries,
// the trash and the cleaner. A relative value is ignored, as the base-directory rules ask:
// where the user's files live must never depend on the folder the program was started from.

#include <QString>
#include <QStringList>

namespace basedirs {

// HOME when it is absolute, else the home the account database names, else the root.
QString home();

// XDG_CONFIG_HOME when it is absolute, else home()/.config.
QString configHome();

// XDG_DATA_HOME when it is absolute, else home()/.local/share.
QString dataHome();

// The absolute entries of XDG_CONFIG_DIRS in their order, else /etc/xdg alone.
QStringList configDirs();

// Makes QSettings use the folders above: its user files go below configHome(), and
// XDG_CONFIG_DIRS, which Qt reads for the system files, loses its relative entries.
// Must run before the settings store is constructed, and again whenever the variables change.
void applyToSettings();

} // namespace basedirs

#endif
