// A replicated particle source: the server decides the particle type, place, size, carrier,
// movement and lifetime; each client keeps a particle system of that type in step with it. While
// carried, the position is an offset from the carrier.
#pragma once
#include "world/effects/Effect.h"

class CParticle;

class CEffectParticle : public CEffect {
public:
    static constexpr int32_t kHandUnitVersion = 67;
    static constexpr int32_t kParametersVersion = 88;

    const char* GetClassName() const override { return "CEffectParticle"; }
    ClassId GetClassId() const override { return ClassId::CEffectParticle; }
    void Reset() override;
    int Segment() override;
    CVector GetVisiblePosition(const CEffectViewer* viewer) override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    // The most ticks a new particle system runs at once to catch up with its effect's age: the
    // type's lifetime, or 30 for the types without one.
    static int32_t GetCatchUpLimit(int32_t type);
    static constexpr int32_t kCatchUpWithoutLifetime = 30;
    // The particle type whose source shakes the camera where it starts.
    static constexpr int32_t kQuakeType = 8240;
    // The fire that leaves a scorch mark where it starts.
    static constexpr int32_t kFireType = 8194;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    void SetCarrierId(int32_t key);
    void SetScale(float value);
    void SetParticle(float value, int32_t kind) override
    {
        SetScale(value);
        particleType = kind;
    }
    void SetParameters(float a, float b);
    void SetDestination(const CVector& point);

    // The ticks that a source of the particle type lives; 0 for the types without a lifetime.
    static int32_t GetLifetime(int32_t type);
    // Whether the particle manager can make systems of the type.
    static bool IsParticleType(int32_t type);

    CVector visiblePosition;
    int32_t particleType = 0;
    float scale = 1.0f;
    float parameterA = 1.0f;
    float parameterB = 1.0f;
    int32_t carrierKey = -1;
    CVector destination;
    int32_t handUnitKey = -1;
    // The client's particle system, counted; null on the server.
    CParticle* particle = nullptr;

protected:
    // False, with an error line, for a type read from a server that the client cannot make.
    bool AcceptParticleType(int32_t type);
    // Puts the particle system on the object under the carrier key, or frees it where it is.
    void FollowCarrier();
    // The particle's part of a channel, read but not yet taken.
    struct SChannelState {
        CVector position;
        int32_t creationTick = 0;
        int32_t type = 0;
        float scale = 0.0f;
        int32_t carrier = -1;
        CVector velocity;
        CVector destination;
        int32_t handUnit = -1;
        float a = 0.0f;
        float b = 0.0f;
    };
    void ReadParticleFields(CUpdateChannel& channel, SChannelState& state);
    // Takes the state read; a hand unit of the client world gives the starting position.
    void TakeParticleFields(const SChannelState& state);
    void SaveParticle(CDataStream& stream);
    // Reads the particle's part of a save; nothing is taken.
    bool LoadParticle(CDataStream& stream, SChannelState& state);
    void TakeLoaded(const SChannelState& state);
};
