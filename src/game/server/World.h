// The base of the server world and the client world: tick and update counters, the pause flag.
// Managers, object lookup and connections join it with the world server's own work.
#pragma once
#include <cstdint>

class CWorld {
public:
    virtual ~CWorld() = default;
    virtual bool IsServer() const = 0;

    int32_t tick = 0;          // incremented once per world tick
    int32_t updateCounter = 0; // the server world counts it up at the end of every tick
    bool paused = false;

protected:
    // The part of creation that both worlds share.
    void Create();
};
