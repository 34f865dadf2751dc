/*
 * Turns a pool's life, sizes and variant into a texture cell and per-tick steps for spreading and
 * turning. Update counts the spread down and adds the turn before the base print's own update
 * runs. Save and Load put the pool's fields after the base print's.
 */
#include "client/prints/BloodPrint.h"

#include <algorithm>

#include "core/math/CrtRand.h"
#include "core/streams/DataStream.h"

namespace {

constexpr float kBloodPrintPi = 3.14159265358979f;
// 2 pi in thousandths: the pool's angle is drawn in steps of 0.001.
constexpr int kBloodAngleSteps = 6283;

} // namespace

CBloodPrint::CBloodPrint(CWorldClient* world, float px, float py, float size, float endSize, float base,
                         int16_t lifeTicks, int32_t fade, int32_t variant, uint32_t argb, uint8_t markerByte)
    : CTerrainPrint(world, px, py)
{
    halfSizeX = halfSizeY = size;
    visible = true;
    colour = argb;
    marker = markerByte;
    baseAlpha = base;
    life = lifeTicks;
    fadeTicks = fade;
    const uint32_t lo = static_cast<uint32_t>(variant) & 0xFFFFu, hi = static_cast<uint32_t>(variant) >> 16;
    bloodKind = static_cast<int32_t>(hi);
    cellWidth = cellHeight = 0.25f;
    // The kind picks a half-size quarter of the texture and the splat a cell within it: splat 3 of
    // kind 2 gives U 0.25 and V 0.25 + 0.5 = 0.75.
    cellU = static_cast<float>(lo & 1u) * 0.25f + static_cast<float>(hi & 1u) * 0.5f;
    cellV = static_cast<float>(lo >> 1) * 0.25f + static_cast<float>(hi >> 1) * 0.5f;
    textureTurn = static_cast<float>(RandomQuarter()) * (kBloodPrintPi / 2.0f);
    // The remainder brings a draw that reaches 6283 back to 0.
    angle = static_cast<float>(CrtRand() * kBloodAngleSteps / kCrtRandMax % kBloodAngleSteps) * 0.001f;
    // Half the life, but at most 45: a life of 60 spreads for 30 ticks, one of 200 for 45.
    spreadTicks = static_cast<int16_t>(std::min(lifeTicks / 2, kMaxSpreadTicks));
    // A life too short to spread in (0 or 1 tick) leaves the pool at its size rather than dividing
    // by zero.
    spin = lifeTicks != 0 ? (30.0f / static_cast<float>(lifeTicks)) * (kBloodPrintPi / 180.0f) : 0.0f;
    growth = spreadTicks > 0 ? (endSize - size) / static_cast<float>(spreadTicks) : 0.0f;
    TakeTexture(kTextureName);
}

int CBloodPrint::Update()
{
    // Counted down before the test, so a spread of 30 grows for exactly 30 updates and stops on
    // the 31st.
    --spreadTicks;
    if (spreadTicks < 0)
        growth = 0.0f;
    else
        built = false;
    angle += spin;
    return CTerrainPrint::Update();
}

void CBloodPrint::Save(CDataStream& stream) const
{
    CTerrainPrint::Save(stream);
    stream.WriteFloat(spin);
    stream.WriteInt16(spreadTicks);
    stream.WriteInt32(bloodKind);
    stream.WriteUInt8(marker);
}

bool CBloodPrint::Load(CDataStream& stream)
{
    if (!CTerrainPrint::Load(stream))
        return false;
    // Must read in the order Save writes.
    spin = stream.ReadFloat();
    spreadTicks = stream.ReadInt16();
    bloodKind = stream.ReadInt32();
    marker = stream.ReadUInt8();
    return stream.IsOk();
}
