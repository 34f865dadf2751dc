// The client end of the local player's connection. For now it holds the flag that its login
// consults; the login, packets and codecs join it with the game protocol.
#pragma once
#include <cstdint>

class CPlayerClient {
public:
    // Set: the login uploads the player's party. A zone started from the command line clears it,
    // so that the login sends no party.
    uint8_t uploadParty = 1;
};
