// The front-end screens join the screen factory: the main menu (2) and the bare world view (7);
// and the screen the server orders reaches the factory.
#pragma once

void RegisterFrontEndScreens();
