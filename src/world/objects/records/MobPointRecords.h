// The point records of the objects file: lights, ambient sounds and particle sources. They become
// server effects rather than world objects; the effect is found after creation by the record's key.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/objects/records/MobRecord.h"

class CMobEffect;

class CMobPointRecord : public CMobRecord {
public:
    using CMobRecord::CMobRecord;

    // Point effects sit in the client's map-object manager under -3001 - key.
    CBaseObject* FindClientObject() override;
    // Keeps the point on or above the terrain.
    void MoveBy(float dx, float dy, float dz) override;
    void Apply() override;
    // Shows or hides the effect (state bit 6).
    void SetEnabled(bool enabled);

    CMobEffect* effect = nullptr;
    bool enabled = true;

protected:
    // Whether the record describes anything to create (a sound needs a name, a particle source a kind).
    virtual bool MakesEffect() const { return true; }
    // Copies the record's values into its existing effect.
    virtual void UpdateEffect() = 0;
    void CreateEffect();
};

class CMobLightRecord : public CMobPointRecord {
public:
    CMobLightRecord();
    void ReadField() override;
    const char* GetDisplayName() override { return "Light"; }
    void Write(CChunk& parent) override;

    CVector colour{1.0f, 1.0f, 1.0f};
    bool lightFlag = true;
    float radius = 10.0f;

protected:
    void UpdateEffect() override;
};

class CMobSoundRecord : public CMobPointRecord {
public:
    CMobSoundRecord();
    void ReadField() override;
    const char* GetDisplayName() override { return "Sound"; }
    void Write(CChunk& parent) override;

    std::vector<std::string> soundNames;
    int32_t innerRange = 10;
    int32_t outerRange = 15;
    int32_t firstInterval = 1500;
    int32_t secondInterval = 3000;
    bool ambient = false;
    bool secondSoundFlag = false;

protected:
    bool MakesEffect() const override { return !soundNames.empty(); }
    // A sound is replaced by a new effect.
    void UpdateEffect() override;
};

class CMobParticleSourceRecord : public CMobPointRecord {
public:
    CMobParticleSourceRecord();
    void ReadField() override;
    const char* GetDisplayName() override { return "Particle source"; }
    void Write(CChunk& parent) override;

    int32_t particleKind = 0;
    float particleScale = 1.0f;

protected:
    bool MakesEffect() const override { return particleKind != 0; }
    void UpdateEffect() override;
};
