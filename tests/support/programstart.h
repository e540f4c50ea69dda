#ifndef QUILLMERE_TESTS_PROGRAMSTART_H
#define QUILLMERE_TESTS_PROGRAMSTART_H

class mainWindow;

namespace testenv {

// Start-up as the program does it, up to the tray window: the memory sample and the
// folders from the installed platform, the settings, both translators installed, and
// the options and statistics dialogs created while the program is starting.
void startProgram();

// The tray window, created last as start-up does, with its three timers stopped so
// that the test drives its slots by hand.
mainWindow *createTrayWindow();

} // namespace testenv

#endif
