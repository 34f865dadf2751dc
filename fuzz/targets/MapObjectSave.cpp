// A map object's save, in the current format and in the older one without the base shape.
#include "FuzzTarget.h"
#include "world/objects/ObjectFixtures.h"

namespace {

// Each format into an object of its own world.
void LoadAndSaveAgain(CDataStream& stream)
{
    // A new world for each call keeps what one format loaded from affecting the other.
    CTestWorld world(true);
    CTestObject* object = world.Create(1, 5);
    object->Load(stream);
    // Saving walks through the state that the load left behind, so values that were read but not
    // yet used are visited too.
    CMemoryStream saved;
    object->Save(saved);
}

void Run(const uint8_t* data, size_t size)
{
    // The same bytes are read once as the current version and once as the version just below
    // kBaseShapeVersion.
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion, CMapObject::kBaseShapeVersion - 1}, LoadAndSaveAgain);
}

void Seeds(CFuzzSeeds& seeds)
{
    CTestWorld world(true);
    CTestObject* object = world.Create(1, 5);
    object->m_LocalPosition = {3.0f, 4.0f, 0.5f};
    object->SetQuestName("quest");
    object->baseShape[0] = 1.5f;
    CMapObjectEffect effect;
    effect.type = CMapObject::kEffectShrink;
    effect.remainingTicks = 40;
    object->AddEffect(effect);
    CMemoryStream stream;
    // Each object is saved to a stream of its own, so a seed holds one object even though all
    // three share a world.
    object->Save(stream);
    seeds.Add("object", FuzzStreamBytes(stream));

    CTestObject* plain = world.Create(3, 9);
    CMemoryStream plainStream;
    plain->Save(plainStream);
    seeds.Add("plain", FuzzStreamBytes(plainStream));

    CTestObject* busy = world.Create(2, 11);
    busy->m_LocalPosition = {-4.0f, 120.0f, 3.0f};
    // Two effects of different types on one object make the save carry more than a single effect
    // entry.
    for (int type : {CMapObject::kEffectShrink, CMapObject::kEffectGrow}) {
        CMapObjectEffect more;
        more.type = type;
        more.power = 3;
        more.remainingTicks = 7;
        busy->AddEffect(more);
    }
    CMemoryStream busyStream;
    busy->Save(busyStream);
    seeds.Add("two-effects", FuzzStreamBytes(busyStream));
}

const CFuzzTarget target("MapObjectSave", Run, Seeds);

} // namespace
