// The music themes of the client world: which track of the current region and mood plays. For now
// it keeps the zone mode and the hold flag that the client segment clears; choosing and streaming
// tracks joins it with the music stream's own work.
#pragma once
#include <cstdint>

#include "core/objects/BaseObject.h"

class CMusicSystem : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CMusicSystem"; }
    ClassId GetClassId() const override { return ClassId::CMusicSystem; }

    // 1 always.
    int Create();
    // The per-segment track choice; nothing while the hold flag is set.
    void Update();
    // A zone change: the new mode is kept and the track choice is held until the segment releases it.
    void SetZoneMode(int32_t mode);
    int32_t GetZoneMode() const { return m_ZoneMode; }

    // Set at every zone change; the client segment clears it once the zone has settled.
    bool hold = false;
    // Segments in which the track choice ran (not held).
    int32_t updates = 0;

private:
    int32_t m_ZoneMode = 0;
};
