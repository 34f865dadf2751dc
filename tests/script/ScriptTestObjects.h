// World objects for the script tests and benchmark: registered under keys, held by the caller.
#pragma once
#include "core/objects/BaseManager.h"

class CTestObject : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CTestObject"; }
    ClassId GetClassId() const override { return ClassId::CUnit; }
};

class CTestObjectManager : public CBaseManager {
public:
    CTestObjectManager() { Create(nullptr); }
    ~CTestObjectManager() override { DestroyAll(); }
    CBaseObject* CreateInstance(int32_t) override { return new CTestObject; }
    const char* GetClassName() const override { return "CTestObjectManager"; }
    ClassId GetClassId() const override { return ClassId::CEffectManager; }

    // An object under the key that the test keeps alive with its own reference.
    CBaseObject* Make(int32_t key)
    {
        CBaseObject* object = RegisterInstant(1, key);
        object->AddRef();
        return object;
    }
};
