/*
 * Runs an armed trap on the server: each tick it looks for units in reach, and the first find
 * starts the particle script and clears the armed bit. Disarming by a science clears the same bit,
 * so either way the trap stays quiet until it is armed again.
 */
#include "world/objects/statics/TrapObject.h"

#include <cstdio>

#include "core/streams/DataStream.h"
#include "world/objects/statics/StaticObjectServices.h"

int CTrapObject::Init()
{
    CMapObject::Init();
    SetState(GetState() & ~kNotDrawn);
    return 1;
}

int CTrapObject::Segment()
{
    CMapObject::Segment();
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    if ((GetState() & kArmed) == 0 || world == nullptr || !world->IsServer())
        return 0;
    CAIMapServices* map = world->GetAIMap();
    std::vector<CMapObject*> units;
    if (map != nullptr)
        map->FindUnitsInRadius(m_LocalPosition, kReach, units);
    // A world without an AI map also ends here, with the trap still armed.
    if (units.empty()) {
        SetState(GetState() & ~kRearmed);
        return 0;
    }
    float x = m_LocalPosition.x;
    float y = m_LocalPosition.y;
    // The fixed text and three %g numbers of at most 13 characters come to about 100, well within
    // the buffer.
    char text[160];
    std::snprintf(text, sizeof text, "Worldscript( CreateParticleSource( 100, %g, %g, %g, 1, \"Mushroom\"))",
                  static_cast<double>(x), static_cast<double>(y), static_cast<double>(world->SampleHeight(x, y)));
    world->RunZoneScript(text, 1);
    SetState(GetState() & ~kArmed);
    return 0;
}

// Answers true just when it changed something: a second science on the same trap gets false.
bool CTrapObject::ApplyScience(const CLockRecord*, CMapObject*)
{
    if ((GetState() & kArmed) == 0)
        return false;
    SetState(GetState() & ~kArmed);
    return true;
}

void CTrapObject::Save(CDataStream& stream)
{
    CMapObject::Save(stream);
    stream.WriteInt32(value);
}

void CTrapObject::Load(CDataStream& stream)
{
    CMapObject::Load(stream);
    int32_t read = stream.ReadInt32();
    if (stream.IsOk())
        value = read;
}
