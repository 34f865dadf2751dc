/*
 * Keeps a unit's character sheet: resets it, saves and loads it, condenses it for the network,
 * rebuilds its armour layers from equipment and applies gifts of main stats. Save and Load share
 * one walk over the fields, so the order of that walk is the file format and older, shorter images
 * are simply cut off at its end. Armour is accumulated into the layers, which therefore have to be
 * cleared before items are added again. A stat gift changes the base value, refreshes the maximums
 * in the defence record and then runs Recalculate.
 */
#include "world/rules/UnitParams.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "runtime/GameRules.h"
#include "core/streams/DataStream.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/RuleItem.h"
#include "world/rules/RuleMath.h"
#include "world/rules/RuleUnit.h"
#include "world/rules/UnitParamsSummary.h"

namespace {

// Body parts an armour item covers, by equipment position; 7 is none. The first covered part
// receives the item's first protection vector, the others its second.
constexpr int kNoPart = 7;
// The column decides which vector is used: column 0 takes vector 1, the other two take vector 2.
// The rows for legs and hands start with 7 and so use only the second vector. Position 1 gives its
// first vector to the body and its second to both arms.
constexpr int kCoverage[kEquipmentPositionCount][3] = {
    {0, kNoPart, kNoPart}, // head
    {1, 2, 3},             // outer body and arms
    {kNoPart, 4, 5},       // outer legs
    {1, 2, 3},             // inner body and arms
    {kNoPart, 4, 5},       // inner legs
    {kNoPart, 4, 5},       // inner legs
    {kNoPart, 2, 3},       // hands
};
// Positions 0 to 2 go to the outer layer, the rest to the inner one.
constexpr int kOuterPositions = 3;

// Morph values map the stats 15..35 onto 0..1.
constexpr float kMorphStatLow = 15.0f;
constexpr float kMorphStatSpan = 35.0f - 15.0f;
// The amount by which one gift of strength or dexterity moves its morph parameter, whatever the
// number of points given.
constexpr float kMorphStep = 0.2f;

// Zeroes the whole layer, including the unused vector that Clear keeps.
void ClearLayer(CArmourLayer& layer) { std::memset(&layer, 0, sizeof layer); }

} // namespace

// Zeroing the raw bytes works only while the class holds plain data; a virtual method or a member
// such as a string would be destroyed by it.
CUnitParams::CUnitParams() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Each step adds one 4-byte field at the end: 1784 bytes stop before hitFlags, 1788 include it,
// 1792 also hold fixedMaxHitPoints, and the full 1796 end with pendingExperience.
int CUnitParams::GetImageSize(int32_t version)
{
    if (version < 69)
        return 1784;
    if (version < 80)
        return 1788;
    if (version < 99)
        return 1792;
    return kImageSize;
}

// Every field of the image in its order; the save format is this walk.
template <class Visit>
void CUnitParams::ForEachField(Visit&& visit)
{
    // The order must match the declaration order in the class, because Load compares the running
    // sum of field sizes with the image size. A field added, moved or resized here changes what
    // existing saves mean.
    visit(reserved);
    // These 23 floats follow the 4 bytes of reserved and end at 4 + 23 * 4 = 96, the offset of
    // movementType.
    for (float* f : {&experience, &experienceSpent, &strengthBase, &strength, &dexterityBase, &dexterity,
                     &intelligenceBase, &intelligence, &moveSpeedBase, &moveSpeed, &actionSpeedBase, &actionSpeed,
                     &modeFactor3, &modeFactor2, &modeFactor1, &modeFactor0, &sightCosine, &sightExtra, &auxCosine,
                     &load, &loadLimit, &legFactor, &armFactor})
        visit(*f);
    visit(movementType);
    visit(reachFactor);
    visit(speedClass1);
    // Visited although it carries no value: its two bytes are part of the image, and without them
    // every later field would shift.
    visit(padding);
    visit(speedClass2);
    visit(speedClass3);
    for (float* f : {&naturalReach, &naturalAttack, &naturalSpread, &naturalDefence, &naturalSpeed, &naturalMinDamage,
                     &naturalDamageRange, &naturalAttackPeriod})
        visit(*f);
    for (float& share : naturalDamageShares)
        visit(share);
    visit(naturalWeaponType);
    for (CSenseValue* table : {senses, presence}) {
        for (int i = 0; i < kSenseCount; ++i) {
            visit(table[i].base);
            visit(table[i].current);
        }
    }
    for (CBodyPart& part : bodyParts) {
        visit(part.kind);
        visit(part.instantMask);
        for (CArmourLayer& layer : part.layers) {
            visit(layer.itemMask);
            for (float& p : layer.protection)
                visit(p);
            for (float& u : layer.unused)
                visit(u);
            visit(layer.active);
            visit(layer.reserved[0]);
            visit(layer.reserved[1]);
        }
        visit(part.state);
        visit(part.hitPoints);
        visit(part.maxHitPoints);
        visit(part.baseMax);
        visit(part.share);
    }
    // The four byte arrays take 3 + 8 + 26 + 11 = 48 bytes, from offset 1736 to 1784, so hitFlags
    // follows without a gap.
    for (uint8_t& b : useSkills)
        visit(b);
    for (uint8_t& b : skills)
        visit(b);
    for (uint8_t& b : perkLevels)
        visit(b);
    for (uint8_t& b : perkTail)
        visit(b);
    visit(hitFlags);
    visit(fixedMaxHitPoints);
    visit(pendingExperience);
}

// Not the same as a new record: the spread becomes 1, the weapon type bare hands and the body
// parts absent. Mode factors, sight values, load, limb factors, movement type, reach factor, speed
// classes, naturalAttackPeriod and fixedMaxHitPoints keep their values, as do baseMax and share of
// each body part.
void CUnitParams::Clear()
{
    for (float* f : {&experience, &experienceSpent, &pendingExperience, &strengthBase, &strength, &dexterityBase,
                     &dexterity, &intelligenceBase, &intelligence, &moveSpeedBase, &moveSpeed, &actionSpeedBase,
                     &actionSpeed, &loadLimit, &naturalReach, &naturalAttack, &naturalDefence, &naturalSpeed,
                     &naturalMinDamage, &naturalDamageRange})
        *f = 0.0f;
    naturalSpread = 1.0f;
    for (float& share : naturalDamageShares)
        share = 0.0f;
    naturalWeaponType = 8;
    for (int i = 0; i < kSenseCount; ++i)
        senses[i] = presence[i] = CSenseValue{0.0f, 0.0f};
    for (CBodyPart& part : bodyParts) {
        part.kind = BODY_PART_RESET;
        part.instantMask = 0;
        part.state = HL_ABSENT;
        part.hitPoints = 0.0f;
        part.maxHitPoints = 0.0f;
        // The second vector of each layer is kept.
        for (CArmourLayer& layer : part.layers) {
            layer.itemMask = 0;
            std::fill(std::begin(layer.protection), std::end(layer.protection), 0.0f);
            layer.active = 0;
            layer.reserved[0] = layer.reserved[1] = 0;
        }
    }
    std::memset(useSkills, 0, sizeof useSkills);
    std::memset(skills, 0, sizeof skills);
    std::memset(perkLevels, 0, sizeof perkLevels);
    std::memset(perkTail, 0, sizeof perkTail);
    hitFlags = 0;
}

void CUnitParams::Save(CDataStream& stream) const
{
    // The walk is not const because Load writes through it; this visitor only reads the fields, so
    // casting the const away changes nothing.
    const_cast<CUnitParams*>(this)->ForEachField([&stream](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        // Floats are tested first because they are also 4 bytes wide; in the integer branch 1.5
        // would be converted and saved as 1.
        if constexpr (std::is_same_v<T, float>)
            stream.WriteFloat(field);
        else if constexpr (sizeof(T) == 4)
            stream.WriteInt32(field);
        else if constexpr (sizeof(T) == 2)
            stream.WriteUInt16(field);
        else
            stream.WriteUInt8(field);
    });
}

bool CUnitParams::Load(CDataStream& stream, std::string* error)
{
    const int size = GetImageSize(stream.GetVersion());
    // Checked before the first read, so a record that is too short consumes nothing from the
    // stream.
    if (stream.GetRemaining() < size) {
        if (error)
            *error = "unit parameter record cut short: " + std::to_string(size) + " bytes expected, " +
                     std::to_string(stream.GetRemaining()) + " left";
        return false;
    }
    // Reading into a copy keeps this record unchanged on failure and gives fields that an older
    // image lacks their present values.
    CUnitParams loaded = *this;
    // An image below 1796 bytes does not reach this field, so it would otherwise keep the old
    // value; a full image overwrites the zero.
    loaded.pendingExperience = 0.0f;
    int offset = 0;
    loaded.ForEachField([&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        // A field is read only if it ends inside the image. With version 75 the size is 1788:
        // hitFlags ends at 1788 and is read, fixedMaxHitPoints ends at 1792 and is skipped.
        if (offset + static_cast<int>(sizeof(T)) <= size) {
            if constexpr (std::is_same_v<T, float>)
                field = stream.ReadFloat();
            else if constexpr (sizeof(T) == 4)
                field = stream.ReadInt32();
            else if constexpr (sizeof(T) == 2)
                field = stream.ReadUInt16();
            else
                field = stream.ReadUInt8();
        }
        // Advances for skipped fields too, so that everything after the end of the image stays
        // skipped.
        offset += static_cast<int>(sizeof(T));
    });
    // Every rule indexes the perk table by the level bytes and branches on the part states; values
    // that no unit can have would reach into another group's records.
    for (const CBodyPart& part : loaded.bodyParts) {
        // By now the image has been consumed, so a refusal here leaves the stream behind the
        // record although the sheet itself is unchanged.
        if (part.state < HL_ABSENT || part.state > HL_INTACT) {
            if (error)
                *error = "unit parameter record holds body-part state " + std::to_string(part.state);
            return false;
        }
    }
    for (uint8_t level : loaded.perkLevels) {
        // A level equal to kPerkLevelsPerGroup is still accepted; only higher ones are refused.
        if (level > kPerkLevelsPerGroup) {
            if (error)
                *error = "unit parameter record holds perk level " + std::to_string(level);
            return false;
        }
    }
    *this = loaded;
    return true;
}

void CUnitParams::FillNetworkSummary(CUnitParamsSummary& s) const
{
    s.experience = static_cast<int32_t>(RoundToInt(experience));
    // Pending experience counts as free: 10 pending, 100 gained and 30 spent give 80.
    s.freeExperience = static_cast<int32_t>(RoundToInt(pendingExperience + experience - experienceSpent));
    s.strength = RoundToByte(strength);
    s.dexterity = RoundToByte(dexterity);
    s.intelligence = RoundToByte(intelligence);
    s.movementType = static_cast<uint8_t>(movementType);
    const float factors[4] = {modeFactor3, modeFactor2, modeFactor1, modeFactor0};
    // Maps 0..2 onto 0..255: a factor of 2 gives 255 and anything larger is clamped there.
    for (int i = 0; i < 4; ++i)
        s.modeFactors[i] = RoundToByteClamped(factors[i] * 255.0f / 2.0f);
    // Maps speeds 0..10 onto 0..255, in steps of about 0.04.
    s.moveSpeed = RoundToByteClamped(moveSpeed * 25.5f);
    s.actionSpeed = RoundToByte(actionSpeed);
    // The detour through uint16_t keeps the low 16 bits, so 40000 is sent as -25536 and has to be
    // read as unsigned to get it back.
    s.loadLimit = static_cast<int16_t>(static_cast<uint16_t>(RoundToInt(loadLimit)));
    s.naturalReach = RoundToByte(naturalReach);
    s.naturalAttack = RoundToByte(naturalAttack);
    s.naturalSpread = RoundToByte(naturalSpread);
    s.naturalDefence = RoundToByte(naturalDefence);
    s.naturalSpeed = RoundToByte(naturalSpeed);
    // The two damage values are cut off, not rounded: 2.9 is sent as 2.
    s.naturalMinDamage = static_cast<uint8_t>(TruncateToInt(naturalMinDamage));
    s.naturalDamageRange = static_cast<uint8_t>(TruncateToInt(naturalDamageRange));
    s.naturalWeaponType = static_cast<uint8_t>(naturalWeaponType);
    for (int i = 0; i < kSenseCount; ++i) {
        s.senses[i] = RoundToByte(senses[i].current);
        s.presence[i] = RoundToByte(presence[i].current);
    }
    for (int p = 0; p < kBodyPartCount; ++p) {
        const CBodyPart& part = bodyParts[p];
        CSummaryBodyPart& out = s.bodyParts[p];
        out.kind = part.kind;
        out.instantMask = static_cast<uint8_t>(part.instantMask);
        out.zero = 0;
        for (int k = 0; k < kDamageKindCount; ++k) {
            // Adds all three layers without asking whether they are active, unlike
            // SumBodyProtection.
            float sum = part.layers[0].protection[k] + part.layers[1].protection[k] + part.layers[2].protection[k];
            out.protection[k] = static_cast<int16_t>(static_cast<uint16_t>(RoundToInt(sum)));
        }
        out.state = part.state;
        out.hitPoints = static_cast<int16_t>(static_cast<uint16_t>(RoundToInt(part.hitPoints)));
        out.maxHitPoints = static_cast<int16_t>(static_cast<uint16_t>(RoundToInt(part.maxHitPoints)));
    }
    std::memcpy(s.useSkills, useSkills, sizeof useSkills);
    std::memcpy(s.skills, skills, sizeof skills);
    std::memcpy(s.perkBytes, perkLevels, sizeof perkLevels);
    // The levels fill the first 26 bytes; the tail supplies just as many bytes as the summary's
    // array has left.
    std::memcpy(s.perkBytes + kPerkGroupCount, perkTail, CUnitParamsSummary::kPerkBytes - kPerkGroupCount);
    s.hitFlags = static_cast<uint8_t>(hitFlags);
}

void CUnitParams::SumBodyProtection(const CRuleUnit* unit, const CDefenceRecord& defence, CProtectionTail& out) const
{
    const bool named = unit != nullptr && unit->IsNamed();
    const CBodyPart& body = bodyParts[ToIndex(HitLocation::Body)];
    for (int k = 0; k < kDamageKindCount; ++k) {
        float sum = defence.kinds[k].protection;
        // A named unit counts every layer from the outer down to the natural one, any other unit
        // only the natural layer. With 5 in the defence record and active layers of 3 natural, 4
        // inner and 6 outer, a named unit gets 18 and an unnamed one 8.
        for (int layer = named ? LAYER_OUTER : LAYER_NATURAL; layer >= LAYER_NATURAL; --layer) {
            if (body.layers[layer].IsActive())
                sum += body.layers[layer].protection[k];
        }
        // Starts at index 1; values[0] belongs to the server half and is not touched here.
        out.values[1 + k] = static_cast<int16_t>(static_cast<uint16_t>(RoundToInt(sum)));
    }
}

int SumPositiveDifferences(const CProtectionTail& a, const CProtectionTail& b)
{
    int sum = 0;
    for (int k = 1; k <= kDamageKindCount; ++k) {
        // The difference wraps at 16 bits before its sign is tested: 32767 - (-1) becomes -32768
        // and is not counted. In the plain case, 10 against 4 and 3 against 8 add up to 6.
        int16_t difference = static_cast<int16_t>(static_cast<uint16_t>(a.values[k] - b.values[k]));
        if (difference > 0)
            sum += difference;
    }
    return sum;
}

int GetMaxProtection(const CProtectionTail& tail)
{
    int best = 0;
    for (int k = 1; k <= kDamageKindCount; ++k)
        best = std::max(best, static_cast<int>(static_cast<uint16_t>(tail.values[k])));
    return best;
}

// Takes the protections and item masks out of the inner and outer layers; the natural layer and
// the active marks stay.
void CUnitParams::ClearArmour()
{
    for (CBodyPart& part : bodyParts) {
        for (int layer = LAYER_INNER; layer <= LAYER_OUTER; ++layer) {
            part.layers[layer].itemMask = 0;
            std::fill(std::begin(part.layers[layer].protection), std::end(part.layers[layer].protection), 0.0f);
            std::fill(std::begin(part.layers[layer].unused), std::end(part.layers[layer].unused), 0.0f);
        }
    }
}

void CUnitParams::AddArmour(const CRuleItem& item)
{
    const int position = item.GetSlot();
    // An item whose slot is not one of the equipment positions adds nothing.
    if (position < 0 || position >= kEquipmentPositionCount)
        return;
    const int layerIndex = position < kOuterPositions ? LAYER_OUTER : LAYER_INNER;
    for (int i = 0; i < 3; ++i) {
        const int location = kCoverage[position][i];
        // An absent body part takes no armour, though the other parts of the same item still do.
        if (location == kNoPart || bodyParts[location].state == HL_ABSENT)
            continue;
        const int vector = i == 0 ? 1 : 2;
        const float* protection = item.GetProtection(vector);
        CArmourLayer& layer = bodyParts[location].layers[layerIndex];
        if (protection != nullptr) {
            // Added, not assigned, because several positions share a layer: both inner leg items
            // at positions 4 and 5 sum up on the same legs. Adding an item twice would therefore
            // count it twice.
            for (int k = 0; k < kDamageKindCount; ++k)
                layer.protection[k] += protection[k];
        }
        // The mask and the active mark are set even if the item has no protection vector.
        layer.itemMask |= item.GetFlagWord(vector);
        layer.active = 3;
    }
}

void CUnitParams::RebuildArmour(CRuleUnit& unit)
{
    for (CBodyPart& part : bodyParts) {
        // AddArmour only accumulates, so both worn layers must be empty before the equipment is
        // gone through. The natural layer is not derived from items and is kept.
        ClearLayer(part.layers[LAYER_INNER]);
        ClearLayer(part.layers[LAYER_OUTER]);
    }
    for (int position = 0; position < kEquipmentPositionCount; ++position) {
        const CRuleItem* item = unit.GetEquipment(position);
        // Durability is rounded before the test: an item at 0.4 counts as 0 and no longer
        // protects, one at 0.6 still does.
        if (item != nullptr && RoundToInt(item->GetDurability()) > 0)
            AddArmour(*item);
    }
}

// Strength raises both values and dexterity lowers them. With both stats at 25, s and d are 0.5,
// so a is 0.5 and b is 0.8 * 0.5 + 0.2 = 0.6. Nothing is clamped, so stats outside 15..35 can
// leave the range 0..1.
void CUnitParams::GetMorphValues(float& a, float& b) const
{
    float s = (strength - kMorphStatLow) / kMorphStatSpan;
    float d = 1.0f - (dexterity - kMorphStatLow) / kMorphStatSpan;
    a = 0.7f * s + 0.3f * d;
    b = 0.8f * (0.2f * s + 0.8f * d) + 0.2f;
}

// Maximum hit points and mana from the stats as they now stand, before the recalculation.
void CUnitParams::RecomputeFromGift(CRuleUnit& unit)
{
    CDefenceRecord& defence = unit.GetDefence();
    // The maximum never falls below 1, however low the stats or the vitality factor.
    defence.maxHitPoints = std::max(1.0f, GetMaxHitPoints() * GetVitalityFactor(&unit));
    defence.maxMana = GetMaxMana();
    ScaleBodyParts(defence.maxHitPoints);
    // Read back from the body parts, so it has to follow their scaling to the new maximum.
    defence.hitPoints = GetCurrentHitPoints(defence.maxHitPoints);
}

bool CUnitParams::GiveStat(float& base, int n, CRuleUnit* unit)
{
    // Stats change only on a unit with a server half; otherwise nothing is touched and the Give
    // methods stop as well.
    if (unit == nullptr || !unit->HasServerHalf())
        return false;
    base += static_cast<float>(n);
    RecomputeFromGift(*unit);
    return true;
}

bool CUnitParams::GiveStrength(int n, CRuleUnit* unit)
{
    if (!GiveStat(strengthBase, n, unit))
        return false;
    // Raised without an upper limit, while the dexterity gift below stops its parameter at 0.
    unit->SetMorphParameter(1, unit->GetMorphParameter(1) + kMorphStep);
    unit->MarkChannel(1);
    // Runs after the base stat has changed, and channel 4 is marked only once the results are in
    // place.
    Recalculate(unit->GetDefence(), unit);
    unit->MarkChannel(4);
    return true;
}

bool CUnitParams::GiveDexterity(int n, CRuleUnit* unit)
{
    if (!GiveStat(dexterityBase, n, unit))
        return false;
    // Dexterity works downwards, as in GetMorphValues: 0.5 becomes 0.3, and 0.1 stops at 0.
    unit->SetMorphParameter(2, std::max(0.0f, unit->GetMorphParameter(2) - kMorphStep));
    unit->MarkChannel(1);
    Recalculate(unit->GetDefence(), unit);
    unit->MarkChannel(4);
    return true;
}

// Intelligence has no morph parameter here, so no morph value moves and this method marks no
// channel.
bool CUnitParams::GiveIntelligence(int n, CRuleUnit* unit)
{
    if (!GiveStat(intelligenceBase, n, unit))
        return false;
    Recalculate(unit->GetDefence(), unit);
    return true;
}

// An intelligence of 0 (a fresh record, a hostile save) would make every spell cost infinite mana;
// below 1 it counts as 1.
float CUnitParams::GetManaCostFactor() const { return 25.0f / std::max(1.0f, intelligence); }

// Strength as a multiple of the first hpVal entry, which must not be zero: 30 against an entry of
// 25 gives 1.2.
float CUnitParams::GetStrengthRatio() const { return strength / g_gameRules.hpVal[0]; }

// The reference for dexterity comes from the mpVal table, not from hpVal.
float CUnitParams::GetDexterityRatio() const { return dexterity / g_gameRules.mpVal[0]; }
