/*
 * Builds instances by handing the requested number to a table of settable factories.
 */
#include "core/objects/ClientSpecificManager.h"

CClientSpecificManager::CClientSpecificManager() : m_Factories({true, true, true, true, true, false, true}) {}

CBaseObject* CClientSpecificManager::CreateInstance(int32_t kind)
{
    return m_Factories.Make(kind);
}
