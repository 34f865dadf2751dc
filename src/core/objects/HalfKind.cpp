/*
 * Keeps factories in a table indexed by kind minus kFirst; Set fills it and Make calls from it.
 */
#include "core/objects/HalfKind.h"

bool CHalfFactories::Set(HalfKind kind, Factory factory)
{
    int32_t index = TypeNumber(kind) - kFirst;
    if (index < 0 || index >= static_cast<int32_t>(m_Factories.size()) || !m_Builds[index])
        return false;
    m_Factories[index] = factory;
    return true;
}

CBaseObject* CHalfFactories::Make(int32_t kind) const
{
    int32_t index = kind - kFirst;
    // A slot that was never set answers null, just like a number outside the table.
    if (index < 0 || index >= static_cast<int32_t>(m_Factories.size()) || m_Factories[index] == nullptr)
        return nullptr;
    return m_Factories[index]();
}
