// Pumps the network endpoints of a network game; called at the start of every active frame and
// after every tick. Without endpoints it does nothing.
#pragma once

void TickNetwork();
