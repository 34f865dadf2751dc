#include "net/Network.h"

void TickNetwork() {}
