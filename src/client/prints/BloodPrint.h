// A pool of blood: it spreads from its size to its end size over its first ticks while it turns
// slowly, and keeps the world's light as its colour. Feet that step into it turn bloody, unless its
// marker byte says otherwise.
#pragma once
#include "client/prints/TerrainPrint.h"

class CBloodPrint : public CTerrainPrint {
public:
    static constexpr const char* kTextureName = "bloodprints";
    // The pool spreads for at most this many ticks.
    static constexpr int kMaxSpreadTicks = 45;

    explicit CBloodPrint(CWorldClient* world) : CTerrainPrint(world) {}
    // Variant: the splat (low 16 bits, 0..3) and the blood kind (high 16 bits, 0..3).
    CBloodPrint(CWorldClient* world, float x, float y, float size, float endSize, float baseAlpha, int16_t life,
                int32_t fadeTicks, int32_t variant, uint32_t colour, uint8_t marker);

    int Update() override;
    bool Load(CDataStream& stream) override;
    void Save(CDataStream& stream) const override;

    float spin = 0.0f;
    int16_t spreadTicks = 0;
    int32_t bloodKind = 0;
    uint8_t marker = 0;
};
