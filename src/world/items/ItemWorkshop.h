// The four item services of an owner that is not a world: an item manager, an item constructor, a
// spell manager and a spell constructor, created together and destroyed together. Commands for
// content builders and the tests use it; so may any owner that holds items outside a world.
#pragma once
#include "core/objects/BaseObject.h"
#include "world/items/ItemConstructor.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemOwner.h"
#include "world/items/SpellManager.h"

class CItemWorkshop : public CManagerOwner, public CItemOwner {
public:
    CItemWorkshop();
    ~CItemWorkshop() override;
    CItemWorkshop(const CItemWorkshop&) = delete;
    CItemWorkshop& operator=(const CItemWorkshop&) = delete;

    CWorld* GetWorld() override { return nullptr; }
    CItemManager* GetItemManager() override { return &m_Items; }
    CItemConstructor* GetItemConstructor() override { return &m_ItemConstructor; }
    CSpellManager* GetSpellManager() override { return &m_Spells; }
    CSpellConstructor* GetSpellConstructor() override { return &m_SpellConstructor; }

    // The constructor creates the services; an owner that lets them go before its end (a party's
    // Done) destroys them here and may create them again.
    void CreateServices();
    void DestroyServices();
    bool HasServices() const { return m_HasServices; }

private:
    bool m_HasServices = false;
    CItemManager m_Items;
    CSpellManager m_Spells;
    CItemConstructor m_ItemConstructor;
    CSpellConstructor m_SpellConstructor;
};
