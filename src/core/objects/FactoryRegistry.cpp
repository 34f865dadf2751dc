/*
 * One Register call feeds both maps: dynamic type to id, and id to factory.
 */
#include "core/objects/FactoryRegistry.h"

#include <typeinfo>

void CFactoryRegistry::Register(int32_t classId, Factory factory)
{
    // The factory's sample object tells the dynamic type; it is dropped again at once.
    CSharedObject* sample = factory != nullptr ? factory() : nullptr;
    if (sample != nullptr) {
        // The sample starts at count 0, so this count lets the Release below drop it.
        sample->AddRef();
        m_TypeMap[std::type_index(typeid(*sample))] = classId;
    }
    // A null factory is stored too, and CreateObject then answers null as for an unknown id.
    m_FactoryMap[classId] = factory;
    if (sample != nullptr)
        sample->Release();
}

int32_t CFactoryRegistry::GetClassId(const CSharedObject& object) const
{
    // The match is exact: a class derived from a registered one needs its own entry.
    auto it = m_TypeMap.find(std::type_index(typeid(object)));
    return it != m_TypeMap.end() ? it->second : -1;
}

CSharedObject* CFactoryRegistry::CreateObject(int32_t classId) const
{
    auto it = m_FactoryMap.find(classId);
    if (it == m_FactoryMap.end() || it->second == nullptr)
        return nullptr;
    return it->second();
}

CFactoryRegistry& GetFactoryRegistry()
{
    static CFactoryRegistry registry;
    return registry;
}
