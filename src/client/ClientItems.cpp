// The client world's items and spells: the server sends their states (packets 3 and 5) and names
// them by key (packets 6 and 12); the client world keeps one count on each.
#include "client/WorldClient.h"
#include "game/players/ItemRecords.h"
#include "world/items/Item.h"

namespace {

void ReleaseEach(CBaseManager& manager)
{
    CBaseManagerIterator walk;
    for (CBaseObject* instance = walk.First(&manager); instance != nullptr; instance = walk.Next())
        if (instance->GetRefCount() > 0)
            instance->Release();
}

void AddRefEach(CBaseManager& manager)
{
    CBaseManagerIterator walk;
    for (CBaseObject* instance = walk.First(&manager); instance != nullptr; instance = walk.Next())
        instance->AddRef();
}

} // namespace

void CWorldClient::ReleaseItems()
{
    ReleaseEach(itemManager);
    ReleaseEach(spellManager);
    itemManager.ReleaseAll();
    spellManager.ReleaseAll();
}

bool CWorldClient::LoadItems(CMemoryStream& block)
{
    ReleaseItems();
    if (block.GetSize() == 0)
        return true;
    block.Seek(0);
    block.SetOk(true);
    // Spells first, so that the items find the spells they carry by key.
    const bool whole = spellManager.LoadKeys(block) && itemManager.LoadKeys(block) &&
                       spellManager.LoadInstances(block) && itemManager.LoadInstances(block);
    if (!whole) {
        // A damaged block leaves no half-loaded instances behind.
        itemManager.ReleaseAll();
        spellManager.ReleaseAll();
        return false;
    }
    AddRefEach(itemManager);
    AddRefEach(spellManager);
    return true;
}

bool CWorldClient::ReadItemUpdates(CMemoryStream& block)
{
    block.Seek(0);
    block.SetOk(true);
    return ReadItemRecords(spellManager, block) && ReadItemRecords(itemManager, block);
}

CItem* CWorldClient::FindItem(int32_t key)
{
    return dynamic_cast<CItem*>(itemManager.FindInstant(key));
}
