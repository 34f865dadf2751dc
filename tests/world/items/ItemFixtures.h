// The sample item and spell databases of the installation, loaded once per test into the globals,
// and an owner with its four item services. Fatal reports throw, so a test sees them.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "runtime/ConsoleStream.h"
#include "core/base/ReportError.h"
#include "core/math/IsaacRandom.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "support/GameDatabases.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"

inline const std::string kGameRes = SampleResources();

// What the game writes to its console streams during a test.
inline std::string& ConsoleLines()
{
    static std::string lines;
    return lines;
}

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        ConsoleLines().clear();
        SetConsoleTextSink([](const std::string& text) { ConsoleLines() += text; });
        if (!GetIsaacRandom().IsInitialized())
            GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        LoadItemDatabases(kGameRes);
        workshop = std::make_unique<CItemWorkshop>();
    }
    void TearDown() override
    {
        workshop.reset();
        SetConsoleTextSink(nullptr);
        SetFatalReportsThrow(false);
        g_itemDatabase.Clear();
        g_spellDatabase.Clear();
    }

    CItemManager& Items() { return *workshop->GetItemManager(); }
    CSpellManager& Spells() { return *workshop->GetSpellManager(); }
    CItem* Make(const std::string& text) { return Items().CreateItemByName(text); }
    CSpell* Spell(const std::string& text) { return Spells().CreateSpell(text); }

    std::unique_ptr<CItemWorkshop> workshop;
};
