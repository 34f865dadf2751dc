// The client world's unit half (half kind 72): the presentation of a replicated unit. It keeps the
// path goal read from channel 10, from which the unit rebuilds the server's trajectory, and the item
// ids that the figure shows; it fades the unit in, flashes it when hit, queues its voice lines,
// chooses its sounds and composes its wound texture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/motion/PathGoal.h"
#include "world/units/UnitSpecific.h"

class CAnimationRecord;
class CAnimationSystem2;
class CFigure;
struct CUnitBaseRecord;
struct CUnitPrototype;
struct CUnitParamsSummary;
class CObject3DClientSpecific;
class CParticle;
class CSoundManager;
class CTexture;
class IClientObjectWorld;

class CUnitClientSpecific : public CUnitSpecific {
public:
    static constexpr int kEquipmentIds = 7;
    static constexpr int kWeaponIds = 4;
    static constexpr float kFadeStep = 1.0f / 15.0f;
    static constexpr int kHitGlowTicks = 4;
    // Acknowledgements waiting behind the one that speaks start this many ticks after it.
    static constexpr int kAckDelay = 3;
    // The same voice line does not sound twice within this many milliseconds.
    static constexpr uint32_t kAckRepeatMs = 5000;
    // The unit state bit that marks a speaking unit on the server.
    static constexpr uint32_t kSpeaking = 0x800000;
    // The longest step the figure takes at once after a jump in time, plus up to 100 random ticks.
    static constexpr float kLongestAdvance = 500.0f;

    struct CPendingAck {
        const CAckSound* record = nullptr;
        int kind = 0;
        int32_t delay = 0;
        int32_t sound = -1;
        bool speaking = false;
    };

    static CBaseObject* Make() { return new CUnitClientSpecific; }
    ~CUnitClientSpecific() override;

    int Init() override;
    void Done() override;
    int Segment() override;
    void Clear() override;
    const char* GetClassName() const override { return "CUnitClientSpecific"; }
    ClassId GetClassId() const override { return ClassId::CUnitClientSpecific; }

    int OnFiguresLoaded() override;
    CPathGoal& GetPathGoal() override { return m_Goal; }
    // A unit that a player takes carries the hero light.
    void OnOwnerChanged(CUnitOwner* player) override;
    // The level of the experience in the replicated summary.
    int GetLevel() override;
    // The attack information the in-game screens show.
    void GetBattleInfo(CBattleInfo& out) override;
    // Stores the slot as the unit's current weapon.
    bool SelectWeapon(int slot) override;
    void OnItemEquipped(int32_t kindWord) override;
    void OnItemUnequipped(int position) override;
    void OnBodyPartsChanged() override;
    // Kind 50: the body skin and then the second skin are composed again from what the unit now
    // wears (RebuildLowerSkin: the second skin only). 1.
    int OnItemsChanged() override;
    int RebuildLowerSkin();
    void SetEquipmentIds(const int32_t* ids, int count) override;
    void SetWeaponIds(const int32_t* ids, int count) override;
    bool AddWeaponId(int32_t id);
    bool RemoveWeaponId(int32_t id);
    bool HasLowerEquipment() override;
    bool HasUpperEquipment() override;
    // The frame's motion along the replicated trajectory and the animation's advance to the tick.
    void Advance(float tick) override;
    // Plays the animation state of channel 8, caught up with the ticks the server already played.
    void OnAnimationChanged(float tick) override;
    // The new trajectory takes effect at once.
    void OnPathGoalReceived() override;
    void OnHitShown(float ratioLost) override;
    void ResetFade();
    // A unit that comes into view fades in from nothing.
    void OnAppear() override { ResetFade(); }
    // The dead unit's effects shown again, and a pool of blood under its body.
    void Bleed() override;
    void QueueAck(const CAckSound* record, int kind) override;
    void ClearAcks() override;

    // The plain figure parts of an armour position (0 helmet, 1 body, 2 legs; none for the others),
    // the hair part named by the prototype's hair number and left out for -1.
    static std::vector<std::string> ArmourPartsOf(int position, int32_t hair);
    // The figure parts of the weapon of an item id; none for an empty id.
    std::vector<std::string> WeaponPartsOf(int32_t id) const;
    // The item id in the unit's current weapon slot, -1 for none.
    int32_t CurrentWeaponId() const;
    // Where the hand that holds the weapon is, in the figure's own frame: the node of the part
    // that the weapon in hand names, else of "baserh3". False when the skeleton has no such node.
    bool GetHandOffset(CVector& out) const;
    bool AreWeaponPartsHidden() const { return m_WeaponPartsHidden != 0; }
    bool IsArrowHidden() const { return m_ArrowHidden != 0; }
    // An item id is empty when it is -1 or either half is 0xffff.
    static bool IsEmptyItemId(int32_t id);
    // Wound levels 0..3 of the six body parts from the replicated summary (before the armour rules).
    static void ComputeWoundLevels(const CUnitParamsSummary& summary, int levels[6]);
    // Human units: armour that hides wounds (equipment positions 0, 1, 2) clears the levels of its
    // parts; other kinds: the two hands and the two legs each show the worse of the pair.
    static void ApplyWoundRules(bool human, const bool armourHides[3], int levels[6]);
    // The layers of the wound texture, or none when no part is wounded.
    static std::vector<std::string> WoundLayers(const std::string& model, bool human, const int levels[6]);
    // The step sound for the tile under the unit; empty when none plays. Random draws as the C
    // runtime's: (rand() x n / 32767) mod n.
    static std::string ChooseStepSound(const CUnitBaseRecord& base, int tile, bool onBridge, int movementMode);
    static int RandomBelow(int n);

    // The lips move while the flag is set (a phrase being spoken in a conversation): every few
    // ticks the mouth opens or shuts.
    void SetLipsMoving(bool moving) { m_Talking = moving ? 1 : 0; }
    bool AreLipsMoving() const { return m_Talking != 0; }
    // The picture of the unit's lips (UnitClientMouth.cpp): "<model>mouth_<face>" for a human,
    // "<model>mouth" for others, held only when it loaded; the unit's lips stay still without it.
    void LoadMouthTexture() override;
    void ReleaseMouthTexture() override;
    CTexture* GetMouthTexture() const { return m_MouthTexture; }
    // The open or the closed lips copied into the head's texture at the base record's mouth; unless
    // forced, nothing when the mouth already shows so. Nothing without a mouth picture.
    void OpenMouth(bool force);
    void UpdateMouth(bool force);
    int32_t GetMouthOpen() const { return m_MouthOpen; }
    // Every figure part a unit of the prototype can need with the items (equipment positions and
    // weapon slots, as ids): its body with its hair (baseNames, also the first of names), the armour
    // variants of what it wears and the parts of its weapons; for loading the figures beforehand.
    static void CollectPartNames(const CUnitPrototype& prototype, const std::vector<int32_t>& equipment,
                                 const std::vector<int32_t>& weapons, IClientObjectWorld& world,
                                 std::vector<std::string>& names, std::vector<std::string>& baseNames);
    const int32_t* GetEquipmentIds() const { return m_EquipmentIds; }
    const int32_t* GetWeaponIds() const { return m_WeaponIds; }
    float GetFade() const { return m_Fade; }
    int32_t GetGlowTicks() const { return m_GlowTicks; }
    float GetLastTick() const { return m_LastTick; }
    float GetLastEventTime() const { return m_LastEventTime; }
    // The database entry the unit's animation system plays; null without one.
    const uint8_t* GetCurrentEntry() const;
    // The sound of an animation entry ("<folder>\\<kind>\\<n>.wav" and the like), one of its sound
    // numbers drawn as the C runtime's rand() would; empty for none.
    std::string ChooseSound(const uint8_t* entry, bool miss) const;
    // The animation system's speed over the trajectory, as the last motion update set it.
    float GetAnimationSpeed() const;
    const std::vector<CPendingAck>& GetAcks() const { return m_Acks; }
    int32_t GetVoiceSound() const { return m_VoiceSound; }
    const std::string& GetWoundTexture() const { return m_WoundTexture; }

    // The markers of the unit's last order: the dots of its path and the ring at its target (either
    // may be null). Both are counted and replaced together by the next order's; they go with Done.
    void SetOrderMarkers(CParticle* path, CParticle* target);
    CParticle* GetOrderPath() const { return m_OrderMarkers[0]; }
    CParticle* GetOrderTarget() const { return m_OrderMarkers[1]; }

    // Prints on the ground (UnitClientPrints.cpp): a footprint for the step time i of a walk or
    // run (a hero's step also reveals the hidden ones it notices), and a blood pool under a body
    // part hit hard enough to bleed.
    void LeaveFootprint(int step);
    void OnBodyPartHit(int part, float ratioLost, int flags) override;
    // The sound of a blow on the body part ("weapons\\<kind>\\<material>\\1.wav"): the kind from
    // the weapon class of the last hit, the material from what covers the part; empty when the
    // blow makes none.
    std::string ChooseHitSound(int part) const;
    int32_t GetFootprintHandle() const { return m_Footprint; }
    int32_t GetFootprintCount() const { return m_FootprintCount; }

private:
    IClientObjectWorld* ClientWorld() const;
    bool CopyMouthPicture(bool open);
    void EquipAt(int position, int32_t kindWord);
    int32_t HairNumber() const;
    bool CurrentWeaponIsBow() const;
    // The weapon type of the id in the current weapon slot, -1 for none.
    int32_t CurrentWeaponType() const;
    void SetPartsHidden(const std::vector<std::string>& names, bool hidden);
    // The arrow at a bow shows between the draw and the release of a drawing animation.
    void UpdateBowArrow(const uint8_t* entry);
    CSoundManager* Sounds() const;
    CObject3DClientSpecific* Half3D() const;
    void WriteFade();
    bool IsPlaying(int32_t sound) const;
    void StartAck(CPendingAck& ack);
    void MarkSpeaking(bool speaking);
    void UpdateAcks();
    CAnimationSystem2* Animation() const;
    // Plays a database entry at once or queues it behind the current animation.
    void PlayEntry(const uint8_t* entry, bool now);
    // The idle of the unit's weapon, at once or queued.
    void PlayStance(bool now);
    // The stance entry for the weapon in hand; null for a unit that plays no stance.
    const uint8_t* StanceEntry() const;
    uint32_t StanceWeaponMask() const;
    // The motion update at the tick, dt ticks after the last one.
    void UpdateMotion(float tick, float dt);
    // The sounds and steps of the animation between the last handled time and now.
    void FireAnimationEvents();
    // The short burst of blood droplets thrown from the hit part, carried by the unit.
    void StartHitSplash(IClientObjectWorld& world, int part, const CFigure& figure, float ratioLost, int bloodType);
    int32_t PlayAt(const std::string& name, int32_t priority);
    bool SoundFinished(int32_t sound) const { return !IsPlaying(sound); }
    void StopSound(int32_t& sound);

    CPathGoal m_Goal;
    float m_LastEventTime = 0.0f;
    const CAnimationRecord* m_LastEventEntry = nullptr;
    float m_LastTick = 0.0f;
    uint8_t m_WeaponPartsHidden = 0;
    uint8_t m_ArrowHidden = 0;
    uint8_t m_SnapHeading = 1;
    float m_Fade = 1.0f;
    int32_t m_GlowTicks = 0;
    int32_t m_Footprint = -1;
    int32_t m_FootprintCount = -1;
    int32_t m_LoopSound = -1;
    int32_t m_VoiceSound = -1;
    const CAckSound* m_LastAck = nullptr;
    uint32_t m_LastAckTime = 0;
    std::vector<CPendingAck> m_Acks;
    int32_t m_EquipmentIds[kEquipmentIds] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t m_WeaponIds[kWeaponIds] = {-1, -1, -1, -1};
    // The weapon whose figure parts the unit wears.
    int32_t m_DressedWeapon = -1;
    CTexture* m_MouthTexture = nullptr; // counted
    CParticle* m_OrderMarkers[2] = {nullptr, nullptr}; // counted
    uint8_t m_Talking = 0;
    int32_t m_MouthTicks = 0;
    int32_t m_MouthOpen = 0;
    std::string m_WoundTexture;
};
