// A manager's save: its key table re-creating the instances, then their states.
#include "FuzzTarget.h"
#include "world/objects/ObjectFixtures.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CTestWorld world(true);
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    if (world.objects.LoadKeys(stream))
        world.objects.LoadInstances(stream);
}

void Seeds(CFuzzSeeds& seeds)
{
    CTestWorld world(true);
    CTestObject* stone = world.Create(1, 5);
    stone->m_LocalPosition = {1.0f, 2.0f, 0.0f};
    CTestObject* other = world.Create(7, -1313);
    other->SetQuestName("marker key");
    CMemoryStream stream;
    world.objects.SaveKeys(stream);
    world.objects.SaveInstances(stream);
    seeds.Add("objects", FuzzStreamBytes(stream));
}

const CFuzzTarget target("ManagerSave", Run, Seeds);

} // namespace
