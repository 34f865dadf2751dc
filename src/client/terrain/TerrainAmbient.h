// The ambient sound of the ground around the listener: what the terrain asks of the client world,
// and the table of ground kinds with their sounds' folder names and weights.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class CSoundManager;

// The client world's side of the terrain's ambient sounds.
class ITerrainSoundHost {
public:
    virtual ~ITerrainSoundHost() = default;
    // The sound output, or null while there is none.
    virtual CSoundManager* GetSoundManager() = 0;
    // "day", "evening", "night" or "morning": the folder of the one-shot sounds.
    virtual std::string GetTimeOfDayName() const = 0;
};

// The name of the time of day of an hour 0..24 (the client world's clock).
std::string TimeOfDayName(double hour);

// One entry per tile class 0..15.
struct SAmbientKind {
    std::string name; // folder under ambient\<zone kind>\; empty: no sound
    int32_t dayCount = -1; // one-shots in the "day" folder, counted at map load
    float weight = 0;
    int32_t target = -1; // the kind this class counts for; -1 itself
    float panLimit = 0;
    int32_t chance = 0; // percent per tick for a one-shot
};

constexpr int kAmbientKindCount = 16;
constexpr int kAmbientLoopSlots = 3;

// The process's table; the day counts come from the last loaded map's zone kind.
std::array<SAmbientKind, kAmbientKindCount>& AmbientKinds();

struct SAmbientLoop {
    int32_t soundId = -1;
    int32_t kind = -1;
};
