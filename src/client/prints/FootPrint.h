// A footprint: plain, or bloody after the foot stepped into a pool. A hidden one (a sneaking unit's)
// shows once a hero comes near enough to notice it.
#pragma once
#include <string>

#include "client/prints/TerrainPrint.h"

class CFootPrint : public CTerrainPrint {
public:
    explicit CFootPrint(CWorldClient* world) : CTerrainPrint(world) {}
    // Variant: the cell of the 8 x 8 atlas (low 16 bits) and the foot, 0 or 1 (high 16 bits).
    // Texture number -1: the plain footprints, else the blood kind of the blood stepped into.
    CFootPrint(CWorldClient* world, float x, float y, float halfSizeX, float halfSizeY, float angle, float baseAlpha,
               int16_t life, int32_t fadeTicks, int32_t variant, float noticeDistance, bool visible,
               int32_t textureNumber);

    bool Load(CDataStream& stream) override;
    void Save(CDataStream& stream) const override;

    // "footprints", or "footprints<n + 1>" for texture number n.
    static std::string TextureNameOf(int32_t textureNumber);

    float noticeDistance = 0.0f;
    int32_t textureNumber = -1;
};
