// Every world and every party owns one item manager, item constructor, spell manager and spell
// constructor, and items and spells are made only through them. The managers find the others
// through their owner, which answers this interface.
#pragma once
#include "core/objects/BaseObject.h"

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
};

// The item owner of a manager's instances (or of the manager itself), or null.
CItemOwner* GetItemOwner(const CBaseObject& object);
