// The item and spell databases of the sample installation, loaded once per process into the
// globals, for the targets that make items and spells.
#pragma once
#include <string>

#include "core/math/IsaacRandom.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"

inline void FuzzLoadItemDatabases()
{
    static const bool loaded = [] {
        if (!GetIsaacRandom().IsInitialized())
            GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        const std::string folder = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        LoadSpellDatabase(folder, "database.res");
        LoadItemDatabase(folder, "database.res");
        return true;
    }();
    (void)loaded;
}
