// An AI scenario: a zone with AI units of several sides (guards, patrols, sentries), some of them
// close enough to fight, and players with heroes, all with real brains, ticked like the server
// world ticks its units. The aiscenario command prints what happens; the AI benchmark times it.
// The world under it is the headless unit world of the tests (units of the test prototype "Hero"
// on the AI map of the zone), so that scenarios run without a whole game installation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/map/AIMap.h"

class CUnit;

struct SScenarioSetup {
    // A zone map archive with "aiinfo.res" in the resources folder; empty: a generated zone of
    // sectors x sectors sectors (64 cells, 32 world units each).
    std::string mapPath;
    std::string resourcesPath;
    int sectors = 4;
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

class CAIScenario {
public:
    // Sides of the scenario.
    static constexpr int32_t kGuardSide = 1;
    static constexpr int32_t kPatrolSide = 2;
    static constexpr int32_t kSentrySide = 3;
    static constexpr int32_t kHeroSide = 4;

    explicit CAIScenario(const SScenarioSetup& setup);
    ~CAIScenario();
    CAIScenario(const CAIScenario&) = delete;
    CAIScenario& operator=(const CAIScenario&) = delete;

    // False when the zone could not be loaded (the reason in GetError).
    bool IsReady() const;
    const std::string& GetError() const;
    // One server tick of every unit.
    void Tick();
    int32_t GetTick() const;
    const std::vector<CUnit*>& GetUnits() const;
    CAIMap& GetMap();
    // "unit 12 side 1 at (30.25, 20.00) Guard": the unit's key, side, position and current motivation.
    std::string Describe(CUnit* unit) const;

private:
    class CWorld;
    std::unique_ptr<CWorld> m_World;
};
