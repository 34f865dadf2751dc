/*
 * Builds server halves through a factory table whose flags, for kinds 69 to 75, exclude 69 and 74.
 */
#include "core/objects/ServerSpecificManager.h"

CServerSpecificManager::CServerSpecificManager() : m_Factories({false, true, true, true, true, false, true}) {}

CBaseObject* CServerSpecificManager::CreateInstance(int32_t kind)
{
    CBaseObject* half = m_Factories.Make(kind);
    if (half != nullptr && kind == TypeNumber(HalfKind::Torch))
        half->Init();
    return half;
}
