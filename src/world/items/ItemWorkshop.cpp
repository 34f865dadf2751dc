#include "world/items/ItemWorkshop.h"

CItemWorkshop::CItemWorkshop() { CreateServices(); }

CItemWorkshop::~CItemWorkshop() { DestroyServices(); }

void CItemWorkshop::CreateServices()
{
    if (m_HasServices)
        return;
    m_Items.Create(this);
    m_Spells.Create(this);
    m_ItemConstructor.Init();
    m_SpellConstructor.Init();
    m_HasServices = true;
}

void CItemWorkshop::DestroyServices()
{
    if (!m_HasServices)
        return;
    // The constructors let go of what they hold before the managers destroy their instances.
    m_ItemConstructor.Done();
    m_SpellConstructor.Done();
    m_Items.DestroyAll();
    m_Spells.DestroyAll();
    m_HasServices = false;
}
