// A scorch mark that fire leaves on the ground: one of four cells of its atlas, turned to match.
#pragma once
#include "client/prints/TerrainPrint.h"

class CFirePrint : public CTerrainPrint {
public:
    static constexpr const char* kTextureName = "fireprints";

    explicit CFirePrint(CWorldClient* world) : CTerrainPrint(world) {}
    CFirePrint(CWorldClient* world, float x, float y, float halfSizeX, float halfSizeY, float angle, float baseAlpha,
               int16_t life, int32_t fadeTicks);
};
