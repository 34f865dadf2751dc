#include "core/objects/BaseObject.h"

#include "core/objects/BaseManager.h"

CBaseObject::~CBaseObject()
{
    m_Manager = nullptr;
}

void CBaseObject::Copy(const CBaseObject& other)
{
    m_State = other.m_State;
    m_Type = other.m_Type;
    m_UserValue = other.m_UserValue;
}

void CBaseObject::Release()
{
    // An instance that was never registered is never counted down to zero by its holders; its owner
    // deletes it directly.
    if (--m_RefCount == 0 && m_Manager != nullptr)
        m_Manager->UnregisterInstant(this);
}

void CBaseObject::Load(CDataStream&) {}

void CBaseObject::Save(CDataStream&) {}

CBaseManager* CBaseObject::SetManager(CBaseManager* manager)
{
    CBaseManager* previous = m_Manager;
    m_Manager = manager;
    return previous;
}

CManagerOwner* CBaseObject::GetOwner() const
{
    return m_Manager != nullptr ? m_Manager->GetOwner() : nullptr;
}

CWorld* CBaseObject::GetWorld() const
{
    CManagerOwner* owner = GetOwner();
    return owner != nullptr ? owner->GetWorld() : nullptr;
}
