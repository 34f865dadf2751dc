// The client's map-object half (class id 58): the spell effects that the server reports on an
// object shown as attached particle systems, start and end sounds, the expiry warning, the quest
// light, and the state bits that make the 3D half fade or glow. Its light routines serve the unit
// half too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/objects/MapObjectSpecific.h"

class CLight;
class CParticle;
class IClientObjectWorld;

class CMapObjectClientSpecific : public CMapObjectSpecific {
public:
    // Owner state bits set by effects.
    static constexpr uint32_t kFaded = 0x10000;
    static constexpr uint32_t kGlowing = 0x40000;
    static constexpr uint32_t kShowsHitPoints = 0x400000;
    // Light flags.
    static constexpr uint32_t kLightOff = 0x80;
    static constexpr uint32_t kLightHeld = 0x200;

    struct CVisual {
        int32_t type = 0;
        int32_t power = 0;
        CParticle* particle = nullptr; // counted
        float scale = 1.0f;
        bool matched = false;
    };
    struct CSound {
        int32_t type = 0;
        int32_t word = -1;
        int32_t sequence = -1;
        int32_t countdown = 0;
        bool matched = false;
    };

    static CBaseObject* Make() { return new CMapObjectClientSpecific; }
    ~CMapObjectClientSpecific() override;

    int Init() override;
    void Done() override;
    int Segment() override;
    const char* GetClassName() const override { return "CMapObjectClientSpecific"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectClientSpecific; }

    void OnEffectsRead(bool full) override;
    void ShowHitPoints(int a, int b) override;
    bool IsDead() override;
    bool IsDestroyed() override;
    void ShowQuestState(int state) override;

    void CreateQuestLight(const float colour[4], float radius, bool extraFlag);
    void LightOn();
    void LightOff();

    // The particle id and sound folder of an effect type (null: none), and whether its effects are
    // merged into one per type.
    static int32_t ParticleOfType(int32_t type);
    static const char* SoundFolderOfType(int32_t type);
    static bool IsMergedType(int32_t type);

    const std::vector<CVisual>& GetVisuals() const { return m_Visuals; }
    const std::vector<CSound>& GetSounds() const { return m_Sounds; }
    CLight* GetQuestLight() const { return m_Light; }
    int32_t GetWarningSound() const { return m_WarningSound; }

protected:
    IClientObjectWorld* ClientWorld() const;
    // The owner's world, else the one the light was made in.
    IClientObjectWorld* LightWorld() const;

private:
    void UpdateVisuals(bool full);
    void UpdateSounds(bool full);
    void RemoveVisual(size_t index);
    // A particle of the id attached to the owner and scaled; kept counted unless oneShot.
    CParticle* StartParticle(int32_t id, float scale, bool oneShot);
    int32_t Play(const char* name, float nearRange, float farRange);

    int32_t m_Words[2] = {};
    std::vector<CVisual> m_Visuals;
    std::vector<CSound> m_Sounds;
    CLight* m_Light = nullptr; // counted
    // The world whose terrain the light shines on: the owner goes before its halves are done, and
    // the light must leave that terrain all the same.
    IClientObjectWorld* m_LightWorld = nullptr;
    int32_t m_WarningSound = -1;
};
