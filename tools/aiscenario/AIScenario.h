// An AI scenario: a sample zone loaded into the server world as the game loads it (its map, objects
// file, coarse path graph and sides), with AI units of the zone's sides added to it (villager guards,
// bandit patrols, wolf sentries, some guards and patrols close enough to fight) and players with
// heroes, all with the real brains, ticked as the server world ticks its zone. The aiscenario
// command prints what happens; the AI benchmark times it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/navigation/map/AIMap.h"

class CUnit;

struct SScenarioSetup {
    // The built installation (the data builder's "game" folder) and the zone in it.
    std::string gamePath;
    std::string mapFile = "hills.mpr";
    std::string objectsFile = "hills.mob";
    std::string zoneCode = "Tz2T";
    int guards = 3;
    int patrols = 3;
    int sentries = 2;
    // Guards and patrols placed face to face in the middle of the zone, so that they fight.
    int fighters = 0;
    int players = 1;
    int heroesPerPlayer = 2;
    // Ticks between the move orders that each player gives its heroes; 0: none.
    int playerOrderPeriod = 200;
    uint32_t seed = 1;
};

// The thread's processor time in milliseconds, to time ticks: on a shared machine the wall clock
// also counts the time other processes took the core.
double ThreadMilliseconds();

class CAIScenario {
public:
    // Sides of the sample zones: the players' party, the villagers and the beasts (bandits and
    // wolves); the beasts are enemies of both others.
    static constexpr int32_t kHeroSide = 0;
    static constexpr int32_t kGuardSide = 1;
    static constexpr int32_t kPatrolSide = 2;
    static constexpr int32_t kSentrySide = 2;

    // The installation that the build makes, for the default of SScenarioSetup::gamePath.
    static std::string GetBuiltGamePath();

    explicit CAIScenario(const SScenarioSetup& setup);
    ~CAIScenario();
    CAIScenario(const CAIScenario&) = delete;
    CAIScenario& operator=(const CAIScenario&) = delete;

    // False when the zone could not be loaded (the reason in GetError).
    bool IsReady() const;
    const std::string& GetError() const;
    // One server tick of the zone.
    void Tick();
    int32_t GetTick() const;
    // The units the scenario added, and those the zone placed itself.
    const std::vector<CUnit*>& GetUnits() const;
    CAIMap& GetMap();
    // "unit 12 side 1 at (30.25, 20.00) Guard": the unit's key, side, position and current motivation.
    std::string Describe(CUnit* unit) const;

private:
    class CWorld;
    std::unique_ptr<CWorld> m_World;
};
