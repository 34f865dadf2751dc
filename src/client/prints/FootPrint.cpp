/*
 * Unpacks a variant into an atlas cell and a blood kind into a texture name, and streams the two
 * fields a footprint adds behind the base print's own.
 */
#include "client/prints/FootPrint.h"

#include "core/streams/DataStream.h"

CFootPrint::CFootPrint(CWorldClient* world, float px, float py, float hx, float hy, float turn, float base,
                       int16_t lifeTicks, int32_t fade, int32_t variant, float notice, bool shown, int32_t number)
    : CTerrainPrint(world, px, py)
{
    halfSizeX = hx;
    halfSizeY = hy;
    angle = turn;
    baseAlpha = base;
    life = lifeTicks;
    fadeTicks = fade;
    visible = shown;
    noticeDistance = notice;
    textureNumber = number;
    // Variant 0x0001000A has lo 10 and hi 1: column 2, row 1, second foot, so cellU is 0.25 +
    // 0.0625 = 0.3125 and cellV is 0.125.
    const uint32_t lo = static_cast<uint32_t>(variant) & 0xFFFFu, hi = static_cast<uint32_t>(variant) >> 16;
    cellWidth = 0.0625f;
    cellHeight = 0.125f;
    cellU = static_cast<float>(lo & 7u) * 0.125f + static_cast<float>(hi) * 0.0625f;
    cellV = static_cast<float>(lo >> 3) * 0.125f;
    TakeTexture(TextureNameOf(number));
}

std::string CFootPrint::TextureNameOf(int32_t number)
{
    return number == -1 ? std::string("footprints") : "footprints" + std::to_string(number + 1);
}

void CFootPrint::Save(CDataStream& stream) const
{
    CTerrainPrint::Save(stream);
    stream.WriteFloat(noticeDistance);
    stream.WriteInt32(textureNumber);
}

bool CFootPrint::Load(CDataStream& stream)
{
    if (!CTerrainPrint::Load(stream))
        return false;
    // The base part has already replaced its fields here, so a false from the last line leaves the
    // print partly loaded.
    noticeDistance = stream.ReadFloat();
    textureNumber = stream.ReadInt32();
    return stream.IsOk();
}
