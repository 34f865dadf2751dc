// A shot arrow: on the server it carries a copy of the shot's damage record and hands it to the
// target the tick it arrives; on the clients it is a small arrow figure turned along its flight.
#pragma once
#include "world/effects/EffectArrowBase.h"
#include "world/rules/DamageRecord.h"

class CMapObject;

class CEffectArrowFigure : public CEffectArrowBase {
public:
    const char* GetClassName() const override { return "CEffectArrowFigure"; }
    ClassId GetClassId() const override { return ClassId::CEffectArrowFigure; }
    void Reset() override;
    int Segment() override;
    void ClientTick() override;
    void ApplyState(int mode) override;
    // The client's figure of the arrow.
    static constexpr const char* kModel = "efar1";
    static constexpr const char* kTexture = "arrow01";
    float GetSpeed() const override { return 4.0f / 3.0f; }
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // The shot: from the shooter's hand at the target, carrying the record.
    void SetShot(int32_t shooter, int32_t target, const CDamageRecord& record);

    CDamageRecord damage;
    // The client's figure; the server has none and saves -1.
    int32_t figureKey = -1;
    // The client's figure, counted; null on the server.
    CMapObject* figure = nullptr;
};
