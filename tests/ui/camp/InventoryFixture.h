// The sample item and spell databases and item containers (parties used for their item lists),
// for the inventory tests. Fatal reports throw, so a test sees them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/ReportError.h"
#include "core/math/IsaacRandom.h"
#include "game/players/Party.h"
#include "support/GameDatabases.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"

class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        if (!GetIsaacRandom().IsInitialized())
            GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        LoadItemDatabases(SampleResources());
        g_interface.ResetInputState();
    }
    void TearDown() override
    {
        g_interface.ResetInputState();
        SetFatalReportsThrow(false);
    }

    // A container of its own, made by its Create step.
    static std::unique_ptr<CParty> Container()
    {
        auto party = std::make_unique<CParty>();
        party->Init();
        return party;
    }
    // An item made by name in the container and put in its list with the count.
    static CItem* Put(CParty& party, const std::string& name, int count = 1)
    {
        CItem* item = party.GetItemManager()->CreateItemByName(name);
        EXPECT_NE(item, nullptr) << name;
        if (item == nullptr)
            return nullptr;
        item->SetCount(count);
        party.inventory.emplace_back(item);
        return item;
    }
    static void HoldShift(bool on)
    {
        if (on)
            g_interface.OnKeyDown(16, 1, 0x2A);
        else
            g_interface.OnKeyUp(16, 1, 0xC000 | 0x2A);
    }
};
