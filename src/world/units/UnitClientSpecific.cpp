#include "world/units/UnitClientSpecific.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "platform/Time.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "world/objects/MapObjectManager.h"
#include "runtime/Settings.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"

namespace {

// Unit state bits the half reads.
constexpr uint32_t kFadingBit = 0x10000;
constexpr uint32_t kGlowingBit = 0x40000;
// Acknowledgement kinds that may queue behind one that is speaking.
constexpr int kQueueableKinds[] = {29, 30, 31, 35, 36, 37, 38, 42};
constexpr int kStoryAck = 43;
constexpr int32_t kFullVolume = 100;
constexpr int kWoundSizeHuman = 128;
constexpr int kWoundSizeOther = 64;
constexpr int32_t kWoundTextureKey = 0x776f; // "wo": the composition key's kind of a wound texture

// Which queued kinds a newly arriving kind makes pointless.
bool Supersedes(int arriving, int queued)
{
    switch (arriving) {
    case 13: return queued == 9;
    case 14: return queued == 1;
    case 15: case 16: case 19: return queued == 3;
    case 17: return queued == 5 || queued == 6;
    default: return false;
    }
}

} // namespace

CUnitClientSpecific::~CUnitClientSpecific()
{
    ReleaseObjectRef(m_MouthTexture);
}

int CUnitClientSpecific::Init()
{
    CUnitSpecific::Init();
    Clear();
    return 1;
}

void CUnitClientSpecific::Clear()
{
    m_Goal.Reset();
    m_LastEventTime = 0.0f;
    m_LastTick = 0.0f;
    m_WeaponPartsHidden = 0;
    m_ArrowHidden = 0;
    m_SnapHeading = 1;
    m_Fade = 1.0f;
    m_GlowTicks = 0;
    m_Footprint = -1;
    m_FootprintCount = -1;
    m_LoopSound = -1;
    m_VoiceSound = -1;
    m_LastAck = nullptr;
    m_LastAckTime = 0;
    m_Acks.clear();
    std::fill(std::begin(m_EquipmentIds), std::end(m_EquipmentIds), -1);
    std::fill(std::begin(m_WeaponIds), std::end(m_WeaponIds), -1);
    ReleaseObjectRef(m_MouthTexture);
    m_Talking = 0;
    m_MouthTicks = 0;
    m_MouthOpen = 0;
    m_WoundTexture.clear();
}

void CUnitClientSpecific::Done()
{
    ReleaseObjectRef(m_MouthTexture);
    m_Talking = 0;
    CUnitSpecific::Done();
}

IClientObjectWorld* CUnitClientSpecific::ClientWorld() const
{
    CObjectWorld* world = m_Unit != nullptr ? GetObjectWorld(*m_Unit) : nullptr;
    return world != nullptr ? world->AsClientObjectWorld() : nullptr;
}

CSoundManager* CUnitClientSpecific::Sounds() const
{
    IClientObjectWorld* world = ClientWorld();
    return world != nullptr ? world->GetSoundManager() : nullptr;
}

CObject3DClientSpecific* CUnitClientSpecific::Half3D() const
{
    return m_Unit != nullptr ? dynamic_cast<CObject3DClientSpecific*>(m_Unit->GetHalf3D()) : nullptr;
}

void CUnitClientSpecific::WriteFade()
{
    CObject3DClientSpecific* half = Half3D();
    if (half == nullptr)
        return;
    for (auto* group = half->GetFirstPart(); group != nullptr; group = half->GetNextPart())
        group->fade = m_Fade;
}

int CUnitClientSpecific::OnFiguresLoaded()
{
    WriteFade();
    return 1;
}

void CUnitClientSpecific::ResetFade()
{
    m_Fade = 0.0f;
    WriteFade();
}

int CUnitClientSpecific::Segment()
{
    if (m_Unit == nullptr)
        return 1;
    if (m_Unit->motionHeld == 1)
        m_Goal.ShiftTimes(1);
    if (m_Unit->animMode == 1)
        ++m_Unit->animStartTick;
    if (m_Fade < 1.0f) {
        WriteFade();
        m_Fade = std::min(m_Fade + kFadeStep, 1.0f);
    }
    if (m_GlowTicks > 0 && --m_GlowTicks == 0)
        if (CObject3DClientSpecific* half = Half3D())
            half->ClearGlow();
    if (m_Talking != 0 && --m_MouthTicks <= 0) {
        m_MouthTicks = 2 + static_cast<int32_t>(GetIsaacRandom().Next() % 8);
        m_MouthOpen = m_MouthOpen != 0 ? 0 : 1;
    }
    UpdateAcks();
    return 1;
}

void CUnitClientSpecific::Advance(float tick)
{
    if (m_Unit == nullptr)
        return;
    float dt = tick - m_LastTick;
    if (dt < 0.0f) {
        // Time went back (a loaded game): the unit stands on the ground again.
        CVector position = m_Unit->m_LocalPosition;
        position.z = m_Unit->GetGroundHeight(position.x, position.y) + m_Unit->flightHeight;
        if (CObjectWorld* world = GetObjectWorld(*m_Unit))
            world->MoveObject(m_Unit, position);
        return;
    }
    if (dt > kLongestAdvance)
        dt = kLongestAdvance + static_cast<float>(GetIsaacRandom().Next() % 101);
    m_LastTick = tick;
    CObject3DClientSpecific* half = Half3D();
    if (half != nullptr && (m_Unit->GetState() & kFadingBit) != 0)
        half->SetFade(dt);
    if (half != nullptr && (m_Unit->GetState() & kGlowingBit) != 0)
        half->StartGlow(dt);
}

void CUnitClientSpecific::OnHitShown(float)
{
    if (m_GlowTicks == 0)
        if (CObject3DClientSpecific* half = Half3D())
            half->StartGlow(0.0f);
    m_GlowTicks = std::max(m_GlowTicks, kHitGlowTicks);
}

void CUnitClientSpecific::OnOwnerChanged(CUnitOwner* player)
{
    if (player == nullptr || m_Unit == nullptr)
        return;
    auto* half = dynamic_cast<CMapObjectClientSpecific*>(m_Unit->GetMapHalf());
    if (half == nullptr)
        return;
    const float colour[4] = {g_settings.heroLight[0], g_settings.heroLight[1], g_settings.heroLight[2], 1.0f};
    half->CreateQuestLight(colour, g_settings.heroLightRadius, false);
}

bool CUnitClientSpecific::SelectWeapon(int slot)
{
    if (m_Unit == nullptr)
        return false;
    // The client shows the slot the server chose; whether it holds anything is the server's call.
    m_Unit->currentWeapon = slot;
    m_WeaponPartsHidden = 0;
    return slot >= 0;
}

bool CUnitClientSpecific::IsEmptyItemId(int32_t id)
{
    uint32_t word = static_cast<uint32_t>(id);
    return id == -1 || (word >> 16) == 0xFFFF || (word & 0xFFFF) == 0xFFFF;
}

void CUnitClientSpecific::OnItemEquipped(int32_t kindWord)
{
    IClientObjectWorld* world = ClientWorld();
    if (IsEmptyItemId(kindWord) || world == nullptr)
        return;
    EquipAt(world->GetArmourPosition(kindWord), kindWord);
}

void CUnitClientSpecific::EquipAt(int position, int32_t kindWord)
{
    if (IsEmptyItemId(kindWord) || position < 0 || position >= kEquipmentIds || m_EquipmentIds[position] == kindWord)
        return;
    m_EquipmentIds[position] = kindWord;
}

void CUnitClientSpecific::OnItemUnequipped(int position)
{
    if (position >= 0 && position < kEquipmentIds)
        m_EquipmentIds[position] = -1;
}

// The server sends the ids in the order of the equipment positions, so each id keeps its place.
void CUnitClientSpecific::SetEquipmentIds(const int32_t* ids, int count)
{
    for (int position = 0; position < kEquipmentIds; ++position)
        OnItemUnequipped(position);
    for (int i = 0; i < std::min(count, kEquipmentIds); ++i)
        EquipAt(i, ids[i]);
}

// Each id keeps its slot: the unit's current weapon is a slot number, so moving a weapon into an
// earlier free slot would show another weapon than the one the server chose.
void CUnitClientSpecific::SetWeaponIds(const int32_t* ids, int count)
{
    std::fill(std::begin(m_WeaponIds), std::end(m_WeaponIds), -1);
    for (int i = 0; i < std::min(count, kWeaponIds); ++i)
        m_WeaponIds[i] = IsEmptyItemId(ids[i]) ? -1 : ids[i];
}

bool CUnitClientSpecific::AddWeaponId(int32_t id)
{
    if (IsEmptyItemId(id))
        return false;
    for (int32_t& slot : m_WeaponIds)
        if (slot == -1) {
            slot = id;
            return true;
        }
    return false;
}

bool CUnitClientSpecific::RemoveWeaponId(int32_t id)
{
    for (int32_t& slot : m_WeaponIds)
        if (slot == id) {
            slot = -1;
            return true;
        }
    return false;
}

// The client knows the equipment only by the ids it was sent.
bool CUnitClientSpecific::HasLowerEquipment()
{
    return std::any_of(m_EquipmentIds + 3, m_EquipmentIds + kEquipmentIds, [](int32_t id) { return id != -1; });
}

bool CUnitClientSpecific::HasUpperEquipment()
{
    return std::any_of(m_EquipmentIds, m_EquipmentIds + 3, [](int32_t id) { return id != -1; });
}

int CUnitClientSpecific::GetLevel()
{
    return m_Unit != nullptr ? CUnitParams::LevelOfExperience(static_cast<float>(m_Unit->unitSummary.experience)) : 0;
}

int CUnitClientSpecific::RandomBelow(int n)
{
    return n <= 0 ? 0 : (CrtRand() * n / kCrtRandMax) % n;
}

std::string CUnitClientSpecific::ChooseStepSound(const CUnitBaseRecord& base, int tile, bool onBridge,
                                                 int movementMode)
{
    // On a bridge the planks sound, whatever lies below.
    if (onBridge)
        tile = 2;
    if (tile < 0 || static_cast<size_t>(tile) >= base.stepSounds.size() ||
        static_cast<size_t>(tile) >= base.stepSoundCounts.size())
        return {};
    int count = base.stepSoundCounts[static_cast<size_t>(tile)];
    if (count <= 0)
        return {};
    char name[256];
    if (movementMode != 0 || tile == 14 || tile == 6)
        std::snprintf(name, sizeof(name), "%s\\%d.wav", base.stepSounds[static_cast<size_t>(tile)].c_str(),
                      1 + RandomBelow(count));
    else
        std::snprintf(name, sizeof(name), "steps\\human\\crawl\\%d.wav", 1 + RandomBelow(6));
    return name;
}

void CUnitClientSpecific::ComputeWoundLevels(const CUnitParamsSummary& summary, int levels[6])
{
    for (int i = 0; i < kBodyPartCount; ++i) {
        const CSummaryBodyPart& part = summary.bodyParts[i];
        levels[i] = 0;
        if (part.state == 0 || part.maxHitPoints == 0)
            continue;
        float ratio = static_cast<float>(part.hitPoints) / static_cast<float>(part.maxHitPoints);
        if (ratio == 1.0f)
            continue;
        if (ratio <= 1.0f / static_cast<float>(part.maxHitPoints))
            levels[i] = 3;
        else if (ratio <= 0.33f)
            levels[i] = 2;
        else if (ratio < 0.75f)
            levels[i] = 1;
    }
}

void CUnitClientSpecific::ApplyWoundRules(bool human, const bool armourHides[3], int levels[6])
{
    if (human) {
        if (armourHides[2])
            levels[4] = levels[5] = 0;
        if (armourHides[1])
            levels[1] = levels[2] = levels[3] = 0;
        if (armourHides[0])
            levels[0] = 0;
        return;
    }
    levels[2] = levels[3] = std::max(levels[2], levels[3]);
    levels[4] = levels[5] = std::max(levels[4], levels[5]);
}

std::vector<std::string> CUnitClientSpecific::WoundLayers(const std::string& model, bool human, const int levels[6])
{
    static const char* const kHuman[6] = {"hd", "bd", "lh", "rh", "ll", "rl"};
    static const char* const kOther[6] = {"hd", "bd", "h", "h", "l", "l"};
    std::vector<std::string> layers;
    if (std::all_of(levels, levels + 6, [](int level) { return level <= 0; }))
        return layers;
    for (int i = 0; i < 6; ++i) {
        if (levels[i] <= 0)
            continue;
        char name[256];
        std::snprintf(name, sizeof(name), "%s%sw%d.mmp", model.c_str(), (human ? kHuman : kOther)[i], levels[i]);
        // The pair letters of other kinds name one layer for both sides.
        if (std::find(layers.begin(), layers.end(), name) == layers.end())
            layers.push_back(name);
    }
    return layers;
}

void CUnitClientSpecific::OnBodyPartsChanged()
{
    if (m_Unit == nullptr)
        return;
    bool human = m_Unit->GetType() == TypeNumber(ObjectKind::Human);
    int levels[6];
    ComputeWoundLevels(m_Unit->unitSummary, levels);
    IClientObjectWorld* world = ClientWorld();
    bool hides[3] = {};
    for (int position = 0; position < 3; ++position)
        hides[position] = human && world != nullptr && m_EquipmentIds[position] != -1 &&
                          !world->ArmourShowsWounds(m_EquipmentIds[position]);
    ApplyWoundRules(human, hides, levels);
    std::vector<std::string> layers = WoundLayers(m_Unit->GetModelName(), human, levels);
    m_WoundTexture.clear();
    if (layers.empty())
        return;
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    if (textures == nullptr)
        return;
    STextureComposition composition;
    char name[32];
    std::snprintf(name, sizeof(name), "mo%dw", m_Unit->GetKey());
    composition.name = name;
    composition.size = human ? kWoundSizeHuman : kWoundSizeOther;
    composition.layers = layers;
    // The key names the layers, so that the same wounds reuse the composed file.
    composition.key.assign(reinterpret_cast<const uint8_t*>(&kWoundTextureKey),
                           reinterpret_cast<const uint8_t*>(&kWoundTextureKey) + sizeof(kWoundTextureKey));
    for (const std::string& layer : layers)
        composition.key.insert(composition.key.end(), layer.begin(), layer.end() + 1);
    if (textures->ComposeTexture(composition) == 1)
        m_WoundTexture = composition.result;
}

bool CUnitClientSpecific::IsPlaying(int32_t sound) const
{
    CSoundManager* sounds = Sounds();
    return sound != -1 && sounds != nullptr &&
           (sounds->FindChannel(sound) != nullptr || sounds->FindWaitingSound(sound) != nullptr);
}

void CUnitClientSpecific::MarkSpeaking(bool speaking)
{
    IClientObjectWorld* world = ClientWorld();
    if (world != nullptr && m_Unit != nullptr)
        world->MarkSpeaking(m_Unit->GetKey(), speaking);
}

void CUnitClientSpecific::StartAck(CPendingAck& ack)
{
    if (ack.kind == kStoryAck) {
        ack.speaking = true;
        MarkSpeaking(true);
    }
    if (ack.record == nullptr)
        return;
    uint32_t now = platform::TimeGetTime();
    if (ack.record == m_LastAck && now - m_LastAckTime < kAckRepeatMs)
        return;
    CSoundManager* sounds = Sounds();
    if (sounds == nullptr)
        return;
    // Voice lines are heard at full volume from the middle, whatever the unit's place.
    ack.sound = sounds->PlaySound(ack.record->sound.c_str(), 0, kFullVolume, 0, 0, 0, 1, 0);
    m_LastAck = ack.record;
    m_LastAckTime = now;
}

void CUnitClientSpecific::QueueAck(const CAckSound* record, int kind)
{
    std::erase_if(m_Acks, [&](const CPendingAck& ack) {
        bool drop = Supersedes(kind, ack.kind) || (ack.delay < 0 && !IsPlaying(ack.sound));
        if (drop && ack.speaking)
            MarkSpeaking(false);
        return drop;
    });
    if (!m_Acks.empty() && std::find(std::begin(kQueueableKinds), std::end(kQueueableKinds), kind) ==
                               std::end(kQueueableKinds))
        return;
    CPendingAck ack;
    ack.record = record;
    ack.kind = kind;
    if (!m_Acks.empty()) {
        ack.delay = kAckDelay;
        m_Acks.push_back(ack);
        return;
    }
    // An attack cry waits for the unit's last cry to end.
    if ((kind == 2 || kind == 28) && IsPlaying(m_VoiceSound))
        return;
    ack.delay = -1;
    StartAck(ack);
    if (kind == 2 || kind == 28)
        m_VoiceSound = ack.sound;
    m_Acks.push_back(ack);
}

void CUnitClientSpecific::UpdateAcks()
{
    if (m_Acks.empty())
        return;
    CPendingAck& head = m_Acks.front();
    if (head.delay >= 0) {
        if (--head.delay == 0) {
            StartAck(head);
            head.delay = -1;
        }
        return;
    }
    if (!IsPlaying(head.sound)) {
        if (head.speaking)
            MarkSpeaking(false);
        m_Acks.erase(m_Acks.begin());
    }
}

void CUnitClientSpecific::ClearAcks()
{
    CSoundManager* sounds = Sounds();
    for (CPendingAck& ack : m_Acks) {
        if (sounds != nullptr && ack.sound != -1)
            sounds->StopSound(ack.sound);
        if (ack.speaking)
            MarkSpeaking(false);
    }
    m_Acks.clear();
}
