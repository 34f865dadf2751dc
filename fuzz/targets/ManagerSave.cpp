// A manager's save: its key table re-creating the instances, then their states.
#include <string>

#include "FuzzTarget.h"
#include "world/objects/ObjectFixtures.h"

namespace {

// Restores a new world from one stream in two steps, first the keys and then the instances. The
// second step goes on where the first stopped reading, and it runs only if the keys loaded. The
// seeds are saved in that same order, from worlds with two objects, none and twelve.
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

    CTestWorld empty(true);
    CMemoryStream none;
    empty.objects.SaveKeys(none);
    empty.objects.SaveInstances(none);
    seeds.Add("no-objects", FuzzStreamBytes(none));

    CTestWorld crowd(true);
    for (int i = 0; i < 12; ++i) {
        // The first argument cycles through 1 to 7, while the second runs 100, 103 and so on to
        // 133, so it differs for each object.
        CTestObject* object = crowd.Create(1 + i % 7, 100 + 3 * i);
        object->m_LocalPosition = {static_cast<float>(i), 0.5f * static_cast<float>(i), 0.0f};
        // Only objects 0, 4 and 8 get a quest name, which mixes named and unnamed objects in one
        // save.
        if (i % 4 == 0)
            object->SetQuestName(("quest " + std::to_string(i)).c_str());
    }
    CMemoryStream many;
    crowd.objects.SaveKeys(many);
    crowd.objects.SaveInstances(many);
    seeds.Add("twelve-objects", FuzzStreamBytes(many));
}

const CFuzzTarget target("ManagerSave", Run, Seeds);

} // namespace
