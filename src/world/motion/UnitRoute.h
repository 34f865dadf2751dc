// A unit's route: the behaviour settings and waypoints that its AI brain follows when it guards,
// patrols or stands sentry. A placed unit carries up to five, from the zone's objects file; the
// brain keeps them and writes them into saves. The meaning of the fields is the brain's.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class CDataStream;

struct CRoutePointEntry {
    static constexpr int kSavedSize = 20;

    CVector position;
    float value = 0.0f;
    int16_t number = 0;
    uint16_t code = 0;
};

struct CRoutePoint {
    CVector position;
    std::vector<CRoutePointEntry> entries;
};

struct CUnitRoute {
    // From this save format on the level is stored; older saves derive it from the flags.
    static constexpr int32_t kLevelVersion = 83;

    int32_t type = 3;
    std::vector<CRoutePoint> points;
    CVector origin;
    int32_t word4 = 1;
    int32_t flags = 0;
    float range6 = 10.0f;
    float value7 = -1.0f;
    int32_t word8 = 0;
    int32_t word9 = 0;
    float range10 = 10.0f;
    int32_t word11 = 0;
    int32_t word12 = 75;
    int32_t level = 0;

    // Every field to its default; no points.
    void Init();
    // The save form; the route changes only when the stream held all of it (value7 is not saved
    // and becomes -1).
    bool Read(CDataStream& stream);
    void Write(CDataStream& stream) const;
};
