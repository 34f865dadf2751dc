// The update channels of a map object, read by a client's copy: a first update against the
// creation state, then the same bytes as a later update.
#include "FuzzTarget.h"
#include "world/objects/ObjectFixtures.h"

namespace {

// Writes a full update on a new client object, then has it read the input twice, with baseline 0
// and then 1, before one Segment call. The second read meets whatever state the first one left.
// The seeds are packed updates of server objects, taken after an effect, a move, damage or a
// change of state.
void Run(const uint8_t* data, size_t size)
{
    CTestWorld client(false);
    CTestObject* object = client.Create(1, 5);
    object->WriteFullUpdate();
    for (int baseline : {0, 1}) {
        CMemoryStream stream;
        FuzzFillStream(stream, data, size);
        object->ReadUpdate(baseline, stream);
    }
    object->Segment();
}

void Seeds(CFuzzSeeds& seeds)
{
    CTestWorld server(true);
    CTestObject* object = server.Create(1, 5);
    object->WriteFullUpdate();
    CMapObjectEffect effect;
    effect.type = CMapObject::kEffectGrow;
    effect.power = 2;
    effect.remainingTicks = 70;
    object->AddEffect(effect);
    object->m_LocalPosition = {3.0f, 4.0f, 0.5f};
    // The position was assigned straight to the field, so the placement channel is marked by hand
    // before the delta is written.
    object->SetChanged(CMapObject::kChannelPlacement);
    CDamageRecord blow;
    blow.power = 12.0f;
    ServerHalf(object)->ApplyDamage(blow);
    object->WriteDeltaUpdate();
    seeds.Add("first", FuzzStreamBytes(object->GetUpdateState().GetPackedA()));
    object->SetState(object->GetState() | CMapObject::kInvisible);
    object->SetChanged(CMapObject::kChannelPlacement);
    object->WriteDeltaUpdate();
    // This later delta is taken from the B packing, while both first updates come from the A
    // packing.
    seeds.Add("later", FuzzStreamBytes(object->GetUpdateState().GetPackedB()));
    CTestObject* plain = server.Create(4, 6);
    plain->WriteFullUpdate();
    seeds.Add("plain-first", FuzzStreamBytes(plain->GetUpdateState().GetPackedA()));
}

const CFuzzTarget target("MapObjectChannels", Run, Seeds);

} // namespace
