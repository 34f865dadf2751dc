// The item database ("items.idb"): every table, then a look-up of each record by its name.
#include "FuzzTarget.h"
#include "world/items/ItemDatabase.h"

namespace {

template <class Table>
void FindEach(const Table& table)
{
    for (const auto& record : table.Records())
        table.Find(record.name);
}

void Run(const uint8_t* data, size_t size)
{
    CItemDatabase database;
    std::string error;
    if (!ReadItemDatabase(database, data, size, error))
        return;
    FindEach(database.materials);
    FindEach(database.weapons);
    FindEach(database.armors);
    FindEach(database.quickItems);
    FindEach(database.questItems);
    FindEach(database.loot);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.AddDatabase("items.idb");
}

const CFuzzTarget target("ItemDatabase", Run, Seeds);

} // namespace
