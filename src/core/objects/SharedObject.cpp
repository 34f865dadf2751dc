/*
 * Ends shared objects: Release destroys at count 0 or 1, while DisposeGuarded only resets and
 * uncounts.
 */
#include "core/objects/SharedObject.h"

void CSharedObject::Serialize(CTagArchive&) {}

void CSharedObject::Release()
{
    if (m_Count <= 1) {
        delete this;
        return;
    }
    --m_Count;
}

void CSharedObject::DisposeGuarded(CSharedObject* object)
{
    object->AddRef();
    object->Reset();
    --object->m_Count;
}
