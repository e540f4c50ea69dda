#include "app/autostart.h"

// Not built yet: the registration lands with the start-with-session work.
bool isInWindowsStartup()
{
    return false;
}

bool addToWindowsStartup()
{
    return false;
}

void removeFromWindowsStartup() {}
