#include "world/items/ItemWorkshop.h"

CItemWorkshop::CItemWorkshop()
{
    m_Items.Create(this);
    m_Spells.Create(this);
    m_ItemConstructor.Init();
    m_SpellConstructor.Init();
}

CItemWorkshop::~CItemWorkshop()
{
    // The constructors let go of what they hold before the managers destroy their instances.
    m_ItemConstructor.Done();
    m_SpellConstructor.Done();
    m_Items.DestroyAll();
    m_Spells.DestroyAll();
}
