// Network games started from the command line, without the screens: the host plays the zone it
// names, a joiner walks into the host's zone as a player does through an exit. Headless runs and
// the two-process test use them.
#pragma once

// At start-up: hosts or joins when the command line asks for it.
void StartNetworkFromCommandLine();
// Once a frame: moves the command line's network game on and writes its report.
void UpdateNetworkFromCommandLine();
