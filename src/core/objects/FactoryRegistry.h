// Connects the classes of objects written by reference into tagged-field archives with their class
// ids: from an object's dynamic type to its id when writing, and from an id to a new object when
// reading. Filled at start-up, never emptied.
#pragma once
#include <cstdint>
#include <typeindex>
#include <unordered_map>

#include "core/objects/SharedObject.h"

class CFactoryRegistry {
public:
    // A factory makes a new object (count 0), or null when memory runs out.
    using Factory = CSharedObject* (*)();

    // Registering an id again replaces its factory; a second class id for one type replaces the first.
    void Register(int32_t classId, Factory factory);
    // -1 when the object's class was never registered.
    int32_t GetClassId(const CSharedObject& object) const;
    // A new object of the class, or null when the id has no factory.
    CSharedObject* CreateObject(int32_t classId) const;

private:
    std::unordered_map<std::type_index, int32_t> m_TypeMap;
    std::unordered_map<int32_t, Factory> m_FactoryMap;
};

// The registry of the process.
CFactoryRegistry& GetFactoryRegistry();
