/*
 * Takes size, strength and life from the caller and leaves only the look to chance, picking one of
 * four half-by-half atlas cells before the texture is taken.
 */
#include "client/prints/FirePrint.h"

namespace {

constexpr float kFirePrintQuarterTurn = 3.14159265358979f / 2.0f;

} // namespace

CFirePrint::CFirePrint(CWorldClient* world, float px, float py, float hx, float hy, float turn, float base,
                       int16_t lifeTicks, int32_t fade)
    : CTerrainPrint(world, px, py)
{
    halfSizeX = hx;
    halfSizeY = hy;
    angle = turn;
    baseAlpha = base;
    life = lifeTicks;
    fadeTicks = fade;
    visible = true;
    // One draw sets both cell and turn: 3 gives the cell at (0.5, 0.5) and three quarter turns.
    const int k = RandomQuarter();
    cellWidth = cellHeight = 0.5f;
    cellU = static_cast<float>(k & 1) * 0.5f;
    cellV = static_cast<float>(k >> 1) * 0.5f;
    textureTurn = static_cast<float>(k) * kFirePrintQuarterTurn;
    TakeTexture(kTextureName);
}
