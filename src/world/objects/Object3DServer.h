// The server world's 3D half: the server draws nothing, so every figure operation is accepted
// and ignored, and parts keep the scale 1.0.
#pragma once
#include "world/objects/Object3DSpecific.h"

class CObject3DServer : public CObject3DSpecific {
public:
    int Init() override;
    void Done() override { m_Object = nullptr; }
    const char* GetClassName() const override { return "CObject3DServer"; }
    ClassId GetClassId() const override { return ClassId::CObject3DServer; }

    int AddPart(CFigure*) override { return 0; }
    int RemovePart(CFigure*) override { return 0; }
};
