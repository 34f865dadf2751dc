// The levers database ("Levers.ldb"), then a look-up of each record by its name.
#include "FuzzTarget.h"
#include "world/objects/statics/LeversDatabase.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CLeversDatabase database;
    std::string error;
    if (!ReadLeversDatabase(database, data, size, error))
        return;
    for (const CLeverRecord& record : database.GetRecords())
        database.Find(record.name);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.AddDatabase("Levers.ldb");
}

const CFuzzTarget target("LeversDatabase", Run, Seeds);

} // namespace
