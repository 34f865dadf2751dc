// The torch half (kind 75): the flame and light values of a torch, which the server sets from the
// objects file and sends in channel 4. The client's half lights and puts out the flame; the
// server's only keeps the values.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"

class CDataStream;
class CTorchObject;

struct CTorchColour {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

class CTorchObjectSpecific : public CBaseObject {
public:
    static CBaseObject* Make() { return new CTorchObjectSpecific; }

    int Init() override;
    void Done() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CTorchObjectSpecific"; }
    ClassId GetClassId() const override { return ClassId::CTorchObjectSpecific; }

    // The client's half shows the flame; the server's does nothing.
    virtual void Ignite() {}
    virtual void Extinguish() {}
    virtual void Prewarm() {}
    virtual void SetFlame(int32_t kind, const CVector& offset, float size);
    virtual void SetLight(const CVector& offset, float range, const CTorchColour& colour);
    virtual void SetSound(const std::string& name);

    CTorchObject* GetObject() const { return m_Object; }
    void SetObject(CTorchObject* object) { m_Object = object; }

    int32_t flameKind = 0;
    std::string soundName;
    float flameSize = 1.0f;
    float lightRange = 10.0f;
    CTorchColour lightColour;
    CVector flameOffset;
    CVector lightOffset;

protected:
    // The values travel in the torch's channel 4.
    void MarkChanged();

    CTorchObject* m_Object = nullptr;
};
