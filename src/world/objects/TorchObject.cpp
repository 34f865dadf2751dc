/*
 * Holds one counted reference to the torch half, given back by Init, Done and the destructor.
 */
#include "world/objects/TorchObject.h"

#include "core/objects/HalfKind.h"

CTorchObject::~CTorchObject()
{
    ReleaseObjectRef(m_TorchHalf);
}

int CTorchObject::Init()
{
    CMapObject::Init();
    ReleaseObjectRef(m_TorchHalf);
    GetUpdateState().SetChannelCount(kChannelCount);
    GetUpdateState().Reset();
    return 1;
}

void CTorchObject::Done()
{
    ReleaseObjectRef(m_TorchHalf);
    CMapObject::Done();
}

void CTorchObject::AttachHalf(CBaseObject* half)
{
    if (half == nullptr || half->GetType() != TypeNumber(HalfKind::Torch)) {
        CMapObject::AttachHalf(half);
        return;
    }
    // Counting the new half before releasing the old keeps it alive when the same half is attached
    // again.
    half->AddRef();
    ReleaseObjectRef(m_TorchHalf);
    m_TorchHalf = half;
}
