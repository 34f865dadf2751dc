// The front-end screens join the screen factory: the main menu (2), the bare world view (7), the
// credits, the conversation zones, the global map and the camp's screens.
#pragma once

void RegisterFrontEndScreens();
