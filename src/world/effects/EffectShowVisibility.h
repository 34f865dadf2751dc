// Shows on the clients what one unit can see: every server tick the watched unit's view grid is
// recomputed and replicated whole, and the client reveals those cells through a visibility fog.
#pragma once
#include "ai/navigation/map/VisibleCellGrid.h"
#include "world/effects/Effect.h"

class CVisibilityFog;

class CEffectShowVisibility : public CEffect {
public:
    const char* GetClassName() const override { return "CEffectShowVisibility"; }
    ClassId GetClassId() const override { return ClassId::CEffectShowVisibility; }
    void Reset() override;
    int Segment() override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // Does not mark the effect changed: the spell calls it before handing the effect to the world.
    void SetUnits(int32_t caster, int32_t watched);

    int32_t casterKey = -1;
    int32_t watchedKey = -1;
    CVisibleCellGrid grid;
    // The client's fog over the cells of the grid, counted; null on the server.
    CVisibilityFog* fog = nullptr;

private:
    void ShowGrid();
};
