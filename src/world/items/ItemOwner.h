// Every world and every party owns one item manager, item constructor, spell manager and spell
// constructor, and items and spells are made only through them. The managers find the others
// through their owner, which answers this interface.
#pragma once
#include "core/objects/BaseObject.h"

class CItem;
class CItemConstructor;
class CItemManager;
class CSpellConstructor;
class CSpellManager;

class CItemOwner {
public:
    virtual ~CItemOwner() = default;
    virtual CItemManager* GetItemManager() = 0;
    virtual CItemConstructor* GetItemConstructor() = 0;
    virtual CSpellManager* GetSpellManager() = 0;
    virtual CSpellConstructor* GetSpellConstructor() = 0;
    // A copy of the item made in this owner's item manager: the same item type and kind word, its
    // state copied with this owner's spell manager. Null when it cannot be made.
    virtual CItem* DuplicateItem(const CItem& item);
};

// The item owner of a manager's instances (or of the manager itself), or null.
CItemOwner* GetItemOwner(const CBaseObject& object);
