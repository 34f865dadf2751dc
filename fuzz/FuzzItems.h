// The item and spell databases of the sample installation, loaded once per process into the
// globals, for the targets that make items and spells.
#pragma once
#include <string>

#include "core/math/IsaacRandom.h"
#include "support/GameDatabases.h"

inline void FuzzLoadItemDatabases()
{
    static const bool loaded = [] {
        if (!GetIsaacRandom().IsInitialized())
            GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        LoadItemDatabases(SampleResources());
        return true;
    }();
    (void)loaded;
}
