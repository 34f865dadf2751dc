// Update channels 4-13 of a unit, written after the map object's 0-3 by the server and read back by
// the clients. Small fields are packed (channel 7 holds four of them in one byte) and the fixed
// summary and perception blocks go as raw words, so that unchanged words cost one bit each.
#include <climits>
#include <cmath>
#include <cstring>

#include "world/objects/MapObjectSpecific.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"

namespace {

// Carries a unit's state from the server to its clients. WriteUnitChannels fills each channel that
// BeginChannel hands out, and ReadChannels takes them back in the same byte layout, so a writer
// and its reader must change together. The read order matters: old health is noted before new
// values overwrite it, and the motion flags come before the animation and the goal, which both
// adjust their times by them. The readers share the flag whole, which turns false once a channel's
// End fails. Where the unit has a half, it is told of the changes it must show.
constexpr int kIdCount = CUnit::kWeaponSlots + CUnit::kEquipmentPositions;
// A body part's ratio must move by more than this, up or down, to count as changed, so tiny float
// differences report no hit.
constexpr float kRatioChange = 0.0001f;
// With this bit in the hit flags a hit is shown even if health did not fall.
constexpr uint8_t kHitShownFlag = 0x10;
constexpr int kShowLostHealth = 4;

void PutInt32(uint8_t* out, int32_t value)
{
    // Lowest byte first on every machine: 258 becomes 2, 1, 0, 0. The cast to unsigned keeps the
    // shift well defined for negatives such as -1.
    for (int b = 0; b < 4; ++b)
        out[b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
}

int32_t GetInt32(const uint8_t* in)
{
    uint32_t value = 0;
    // Each byte is widened to unsigned before the shift, since the top byte moved up by 24 could
    // overflow an int.
    for (int b = 0; b < 4; ++b)
        value |= static_cast<uint32_t>(in[b]) << (8 * b);
    return static_cast<int32_t>(value);
}

void WriteInt32s(CUpdateChannel& channel, const int32_t* values, int count)
{
    // The buffer has room for kIdCount values, so count must not exceed that; the callers pass
    // kIdCount, 3 or 1.
    uint8_t bytes[4 * kIdCount];
    for (int i = 0; i < count; ++i)
        PutInt32(bytes + 4 * i, values[i]);
    channel.Write(bytes, 4 * count);
}

void ReadInt32s(CUpdateChannel& channel, int32_t* values, int count)
{
    uint8_t bytes[4 * kIdCount];
    channel.Read(bytes, 4 * count);
    for (int i = 0; i < count; ++i)
        values[i] = GetInt32(bytes + 4 * i);
}

// A field of n bits read back as a signed number.
int32_t SignExtend(uint32_t value, int bits)
{
    // The mask drops higher bits, so callers may pass a shifted byte as it is. Flipping the sign
    // bit and subtracting it then maps the upper half to negatives: with 3 bits, 7 becomes 3 - 4 =
    // -1, while 3 becomes 7 - 4 = 3. Bits must be from 1 to 31.
    uint32_t sign = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return static_cast<int32_t>(value ^ sign) - static_cast<int32_t>(sign);
}

float PartRatio(const CSummaryBodyPart& part)
{
    // A part without maximum hit points counts as 0, which avoids a division by zero.
    return part.maxHitPoints != 0 ? static_cast<float>(part.hitPoints) / static_cast<float>(part.maxHitPoints) : 0.0f;
}

} // namespace

void CUnit::WriteChannels()
{
    CMapObject::WriteChannels();
    WriteUnitChannels();
}

void CUnit::WriteUnitChannels()
{
    CUpdateState& state = GetUpdateState();
    if (CUpdateChannel* channel = state.BeginChannel(kChannelParams)) {
        uint8_t bytes[CUnitParamsSummary::kSize];
        unitSummary.Write(bytes);
        channel->Write(bytes, CUnitParamsSummary::kSize);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelItems)) {
        // Weapon ids come first and equipment ids after them; ReadChannels splits the array at
        // kWeaponSlots, so this order must hold.
        int32_t ids[kIdCount];
        for (int i = 0; i < kWeaponSlots; ++i)
            ids[i] = ItemId(weapons[i]);
        for (int i = 0; i < kEquipmentPositions; ++i)
            ids[kWeaponSlots + i] = ItemId(equipment[i]);
        // Hidden equipment keeps the item on the server but shows the position empty.
        if (GetState() & kEquipmentHidden)
            ids[kWeaponSlots] = -1;
        WriteInt32s(*channel, ids, kIdCount);
        channel->End();
        // On the server the half hears of new items while the channel is written; a client's half
        // hears of them at the end of ReadChannels.
        if (IsServerUnit())
            m_Half->OnItemsChanged();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelModes)) {
        int32_t modes[3] = {movementMode, wantedMovementMode, currentWeapon};
        WriteInt32s(*channel, modes, 3);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelMotionFlags)) {
        // Bits 0-2 hold animMode, 3-5 motionHeld, 6 dead and 7 moving. With animMode 1, motionHeld
        // 1, dead 0 and moving 1 the byte is 1 + 8 + 128 = 137. The three-bit fields can carry
        // only -4 to 3.
        uint8_t packed = static_cast<uint8_t>((animMode & 7) | (motionHeld & 7) << 3 | (dead & 1) << 6 | (moving & 1) << 7);
        channel->Write(&packed, 1);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelAnimation)) {
        uint8_t bytes[7] = {animEntry, nextAnimEntry};
        PutInt32(bytes + 2, animStartTick);
        bytes[6] = animFlags;
        channel->Write(bytes, 7);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelName)) {
        channel->WriteString(m_Name.c_str());
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelGoal)) {
        // Without a half the channel still has its place: a goal that stands.
        const CPathGoal* goal = GetPathGoal();
        (goal != nullptr ? *goal : CPathGoal()).Write(*channel);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelSides)) {
        uint8_t bytes[9];
        // The filter is applied before sending, so a client's hostileSides holds the set already
        // masked. Only the low byte of side travels, and it reads back as 0 to 255.
        PutInt32(bytes, static_cast<int32_t>(hostileSides & hostileFilter));
        bytes[4] = static_cast<uint8_t>(side);
        PutInt32(bytes + 5, m_Owner != nullptr ? m_Owner->GetKey() : -1);
        channel->Write(bytes, 9);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelPerception)) {
        channel->Write(perception, kPerceptionSize);
        channel->End();
    }
    if (CUpdateChannel* channel = state.BeginChannel(kChannelCommand)) {
        WriteInt32s(*channel, &commandFlag, 1);
        channel->End();
    }
}

// Reading. Every channel must be consumed exactly; a short or overlong one fails the whole update
// (what was read is applied all the same, as for the map object's channels).

int CUnit::ReadChannels(int baseline)
{
    // Must be taken before any channel is read: ReadParamsChannel needs the old ratio to work out
    // how much health was lost.
    float healthBefore = GetHealthRatio();
    bool whole = CMapObject::ReadChannels(baseline) != 0;
    ReadParamsChannel(baseline, healthBefore, whole);
    // Filled only when ReadItemsChannel returns true, so use it only under itemsRead.
    int32_t ids[kIdCount];
    bool itemsRead = ReadItemsChannel(ids, whole);
    bool weaponChanged = ReadModesChannel(whole);
    ReadMotionFlagsChannel(whole);
    ReadAnimationChannel(whole);
    ReadNameChannel(whole);
    ReadGoalChannel(whole);
    ReadSidesChannel(whole);
    ReadTailChannels(whole);
    // The map object leaves a unit's effects to here, after the unit's own channels are read.
    if ((GetUpdateState().GetDirtyMask() & (1u << kChannelEffects)) != 0 && GetMapHalf() != nullptr)
        GetMapHalf()->OnEffectsRead(baseline == 0);
    if ((itemsRead || weaponChanged) && m_Half != nullptr) {
        if (itemsRead) {
            m_Half->SetEquipmentIds(ids + kWeaponSlots, kEquipmentPositions);
            m_Half->SetWeaponIds(ids, kWeaponSlots);
        }
        // Selected after the ids are set, because ReadModesChannel may have selected the slot
        // while the half still held the old ids.
        m_Half->SelectWeapon(currentWeapon);
        m_Half->OnItemsChanged();
    }
    return whole ? 1 : 0;
}

void CUnit::ReadParamsChannel(int baseline, float healthBefore, bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelParams);
    if (channel == nullptr)
        return;
    // The old ratios must be saved here, since unitSummary.Read overwrites the parts they come
    // from.
    float before[kBodyPartCount];
    for (int i = 0; i < kBodyPartCount; ++i)
        before[i] = PartRatio(unitSummary.bodyParts[i]);
    uint8_t bytes[CUnitParamsSummary::kSize];
    channel->Read(bytes, CUnitParamsSummary::kSize);
    // End stands on the left so that it runs even when whole is already false; the other way
    // round, && would skip it. The other readers keep the same order.
    whole = channel->End() && whole;
    unitSummary.Read(bytes);
    if (m_Half == nullptr)
        return;

    uint8_t hitFlags = unitSummary.hitFlags;
    // dead still has its value from before this update, as the motion flags are read later, so a
    // killing blow that arrives together with the death flag still reports its hits.
    if (dead == 0 && baseline == 1) {
        bool changed = false;
        for (int i = 0; i < kBodyPartCount; ++i) {
            float after = PartRatio(unitSummary.bodyParts[i]);
            if (std::fabs(before[i] - after) > kRatioChange) {
                changed = true;
                // The half gets the share lost: a part going from 40 of 50 to 30 of 50 gives 0.8 -
                // 0.6 = 0.2. A healed part gives a negative share.
                m_Half->OnBodyPartHit(i, before[i] - after, hitFlags);
            }
        }
        if (changed)
            m_Half->OnBodyPartsChanged();
    }
    // With baseline 0 the parts are refreshed without reporting single hits, and the check below
    // then returns before a loss is shown.
    if (baseline == 0)
        m_Half->OnBodyPartsChanged();

    float healthAfter = GetHealthRatio();
    if (baseline == 0 || !(healthBefore > healthAfter || (hitFlags & kHitShownFlag)))
        return;
    int display = ((hitFlags & 2) ? 2 : 0) | ((hitFlags & 1) ? 1 : 0) | ((hitFlags & 4) ? kShowLostHealth : 0);
    float lost = healthBefore - healthAfter;
    // The ratio is turned back into points and truncated: falling from 0.75 to 0.5 with a maximum
    // of 200 shows 50. When only the shown flag led here, the amount can be zero or negative.
    if (CMapObjectSpecific* mapHalf = GetMapHalf())
        mapHalf->ShowHitPoints(static_cast<int>(lost * static_cast<float>(summary.maxHitPoints)), display);
    if (display & kShowLostHealth)
        m_Half->OnHitShown(lost);
}

bool CUnit::ReadItemsChannel(int32_t ids[kIdCount], bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelItems);
    if (channel == nullptr)
        return false;
    // The client keeps no item references: it knows the items by their ids.
    ClearItems();
    ReadInt32s(*channel, ids, kIdCount);
    whole = channel->End() && whole;
    return true;
}

bool CUnit::ReadModesChannel(bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelModes);
    if (channel == nullptr)
        return false;
    int32_t modes[3];
    ReadInt32s(*channel, modes, 3);
    whole = channel->End() && whole;
    movementMode = modes[0];
    wantedMovementMode = modes[1];
    bool changed = false;
    // A differing slot makes this return true, so ReadChannels refreshes the half even when no
    // items came.
    if (modes[2] != currentWeapon) {
        if (m_Half != nullptr)
            m_Half->SelectWeapon(modes[2]);
        changed = true;
    }
    previousWeapon = currentWeapon;
    return changed;
}

void CUnit::ReadMotionFlagsChannel(bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelMotionFlags);
    if (channel == nullptr)
        return;
    uint8_t packed = 0;
    channel->Read(&packed, 1);
    whole = channel->End() && whole;
    // The fields come back signed, so a set one-bit flag reads as -1, not 1. Test dead and moving
    // against 0 on the client.
    animMode = SignExtend(packed, 3);
    motionHeld = SignExtend(packed >> 3, 3);
    dead = SignExtend(packed >> 6, 1);
    moving = SignExtend(packed >> 7, 1);
}

void CUnit::ReadAnimationChannel(bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelAnimation);
    if (channel == nullptr)
        return;
    uint8_t bytes[7];
    channel->Read(bytes, 7);
    whole = channel->End() && whole;
    animEntry = bytes[0];
    nextAnimEntry = bytes[1];
    animStartTick = GetInt32(bytes + 2);
    animFlags = bytes[6];
    // A held animation was started one tick before the tick the server sent (the earliest tick
    // a peer can send has none before it).
    if (animMode == 1 && animStartTick != INT32_MIN)
        --animStartTick;
    if (m_Half != nullptr) {
        CUnitWorld* world = GetUnitWorld(*this);
        m_Half->OnAnimationChanged(world != nullptr ? static_cast<float>(world->GetCurrentTick()) : 0.0f);
    }
}

void CUnit::ReadNameChannel(bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelName);
    if (channel == nullptr)
        return;
    std::string name = channel->ReadString();
    whole = channel->End() && whole;
    m_Name = std::move(name);
}

void CUnit::ReadGoalChannel(bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelGoal);
    if (channel == nullptr)
        return;
    CPathGoal* goal = GetPathGoal();
    // Without a goal to fill, the bytes are still read into a scratch one, because an unconsumed
    // channel would fail the whole update.
    CPathGoal scratch;
    (goal != nullptr ? *goal : scratch).Read(*channel);
    whole = channel->End() && whole;
    if (goal == nullptr)
        return;
    // Relies on motionHeld from ReadMotionFlagsChannel, which must run first; a held motion's
    // times move back one tick, as a held animation's start does.
    if (motionHeld == 1)
        goal->ShiftTimes(-1);
    float first = 0.0f;
    float second = 0.0f;
    GetMovementFactors(first, second);
    RestartMotionWith(first, second);
    SetChanged(kChannelGoal);
    m_Half->OnPathGoalReceived();
}

void CUnit::ReadSidesChannel(bool& whole)
{
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelSides);
    if (channel == nullptr)
        return;
    uint8_t bytes[9];
    channel->Read(bytes, 9);
    whole = channel->End() && whole;
    hostileSides = static_cast<uint32_t>(GetInt32(bytes));
    side = bytes[4];
    ApplyOwnerKey(GetInt32(bytes + 5));
}

void CUnit::ApplyOwnerKey(int32_t key)
{
    // The server sends -1 for a unit without an owner.
    if (key == -1) {
        SetOwner(nullptr);
        return;
    }
    if (m_Owner != nullptr && m_Owner->GetKey() == key)
        return;
    // A client links units only to its own player.
    CUnitWorld* world = GetUnitWorld(*this);
    CUnitOwner* local = world != nullptr ? world->GetLocalPlayer() : nullptr;
    // When the world links every unit, the local player becomes the owner whatever the key says.
    if (local != nullptr && (local->GetKey() == key || world->LinksEveryUnit()))
        SetOwner(local);
}

// These two channels only store their values on the unit; the half is not told.
void CUnit::ReadTailChannels(bool& whole)
{
    if (CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelPerception)) {
        uint8_t bytes[kPerceptionSize];
        channel->Read(bytes, kPerceptionSize);
        whole = channel->End() && whole;
        std::memcpy(perception, bytes, kPerceptionSize);
    }
    if (CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelCommand)) {
        int32_t flag = 0;
        ReadInt32s(*channel, &flag, 1);
        whole = channel->End() && whole;
        commandFlag = flag;
    }
}
