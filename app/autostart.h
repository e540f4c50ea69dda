#ifndef QUILLMERE_APP_AUTOSTART_H
#define QUILLMERE_APP_AUTOSTART_H

// Start with the desktop session through XDG autostart entries: the system-wide
// folder plays the part of the machine key, the user's folder that of the user key.

// True when either entry starts exactly this executable.
bool isInWindowsStartup();

// Writes both entries; true when the program is registered afterwards.
bool addToWindowsStartup();

// Removes both entries; failures are silent.
void removeFromWindowsStartup();

// At start-up: registers when the flag asks for it, and turns the flag on (and saves
// it) when an entry already starts this executable. Never removes an entry.
void reconcileWindowsStartup();

#endif
