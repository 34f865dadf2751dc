// A trap laid on the ground: once armed it fires a particle source through the zone script at the
// first unit that comes within 1.0 of it, and is spent until armed again. Any science disarms it.
#pragma once
#include "world/objects/MapObject.h"

class CTrapObject : public CMapObject {
public:
    // Set together with the armed bit; cleared at the first armed tick with nothing in range. It
    // spares nobody: a unit already on a freshly armed trap sets it off at the trap's first tick.
    static constexpr uint32_t kRearmed = 0x100000;
    static constexpr float kReach = 1.0f;

    int Init() override;
    int Segment() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CTrapObject"; }
    ClassId GetClassId() const override { return ClassId::CTrapObject; }

    bool IsMarked() override { return true; }
    int IsLocked() override { return 1; }
    // An armed trap is disarmed by any science.
    bool ApplyScience(const CLockRecord* science, CMapObject* actor) override;
    int CanApplyScience(const CLockRecord*) override { return 1; }

    void Arm() { SetState(GetState() | kArmed | kRearmed); }

    // Nothing sets or reads it; saves keep it.
    int32_t value = 0;
};
