// A torch: a map object with a torch half (kind 75) that holds its flame and light, and an update
// channel of its own (4) after the map object's.
#pragma once
#include "world/objects/MapObject.h"

class CTorchObject : public CMapObject {
public:
    static constexpr int kChannelCount = 5;

    ~CTorchObject() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CTorchObject"; }
    ClassId GetClassId() const override { return ClassId::CTorchObject; }
    // A half of kind 75 becomes the torch half; others go to the map object.
    void AttachHalf(CBaseObject* half) override;

    CBaseObject* GetTorchHalf() const { return m_TorchHalf; }

private:
    CBaseObject* m_TorchHalf = nullptr;
};
