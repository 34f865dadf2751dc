// The sample databases of the installation, loaded once for the tests of parties and profiles.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/units/rules/PerksDatabase.h"
#include "world/units/rules/UnitsDatabase.h"

class PartyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string res = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        LoadPerksDatabase(g_perksDatabase, res + "database.res");
        LoadUnitsDatabase(g_unitsDatabase, res + "database.res");
        LoadItemDatabase(res, "database.res");
        LoadSpellDatabase(res, "database.res");
    }
};
