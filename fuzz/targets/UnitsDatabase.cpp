// The units database ("units.udb").
#include "FuzzTarget.h"
#include "world/units/UnitFixtures.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Once the input parses as a database, each record is looked up again by its own name, so the
// searches run on whatever names the input held, empty or repeated ones included. A refused input
// stops before any look-up. The seeds are the game's own database and one built from fixtures.
void Run(const uint8_t* data, size_t size)
{
    CUnitsDatabase database;
    std::string error;
    if (!database.Read(data, size, error))
        return;
    for (const CUnitPrototype& prototype : database.Prototypes()) {
        database.FindPrototypeIndex(prototype.name);
        database.GetUnitKind(prototype.name);
    }
    for (const CHeroTemplate& hero : database.HeroTemplates())
        database.FindHeroTemplate(hero.name);
    for (const CUnitBaseRecord& base : database.BaseRecords())
        database.FindBaseRecordIndex(base.name);
    for (const CBodyPartRecord& part : database.BodyParts())
        database.FindBodyPartIndex(part.name);
    // Two names shaped like sound files, and one too short to have an extension.
    database.CountSounds({"human_step1.wav", "beast.wav", "x"});
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("sample", seeds.GameArchiveEntry("res/database.res", "units.udb"));
    seeds.Add("fixture", unit_fixtures::UnitsDatabaseBytes(unit_fixtures::DefaultPrototypes()));
}

const CFuzzTarget target("UnitsDatabase", Run, Seeds);

} // namespace
