// The sides of the server world (0..31) and how each treats every other: friendly, neutral or
// hostile. Relations are directed: side i's view of side j is separate from j's view of i. Scripts
// and the game flow set them; combat asks them, and a unit attacked by a side that its own side
// does not treat as friendly turns hostile to that side (with its whole group).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class CDataStream;

enum class SideRelation : int32_t { Friendly = 0, Neutral = 1, Hostile = 2 };

// A unit as the relation table sees it.
class CSideUnit {
public:
    // The state-word flag telling that the unit's hostility changed.
    static constexpr uint32_t kHostilityChanged = 0x80000;

    virtual ~CSideUnit() = default;
    virtual int32_t GetSide() const = 0;
    virtual uint32_t GetHostileSides() const = 0;
    virtual void StoreHostileSides(uint32_t mask) = 0;
    virtual void SetStateFlags(uint32_t flags) = 0;
    // The members of the unit's group (the unit among them); empty when it belongs to none.
    virtual std::vector<CSideUnit*> GetGroupMembers() = 0;
};

// The units of the server world.
class CSideUnitSource {
public:
    virtual ~CSideUnitSource() = default;
    virtual void ForEachUnit(const std::function<void(CSideUnit&)>& visit) = 0;
};

class CRelations {
public:
    static constexpr int kSideCount = 32;
    static constexpr int kSavedSize = 2 * kSideCount * 4;

    CRelations() { Reset(); }

    // The units whose masks SetRelation updates; null when there are none.
    void SetUnits(CSideUnitSource* units) { m_Units = units; }

    // Each side friendly to itself only.
    void Reset();
    // Any relation value other than 0, 1 or 2, and any side i outside 0..31, changes nothing.
    void SetRelation(int32_t i, int32_t j, int32_t relation, bool updateUnits);
    // Friendly wins when both bits are set; a side i outside 0..31 has no view and is neutral.
    SideRelation GetRelation(int32_t i, int32_t j) const;
    // All bits (-1) for a side outside 0..31.
    uint32_t GetHostileMask(int32_t i) const;
    void MarkAttacked(CSideUnit* attacker, CSideUnit* victim) const;

    void Save(CDataStream& stream) const;
    // False, with the table as it was, when the stream holds fewer than the 256 bytes.
    bool Load(CDataStream& stream);

private:
    static bool IsSide(int32_t side) { return side >= 0 && side < kSideCount; }
    static uint32_t SideBit(int32_t side) { return 1u << (static_cast<uint32_t>(side) % kSideCount); }

    uint32_t m_Friendly[kSideCount] = {};
    uint32_t m_Hostile[kSideCount] = {};
    CSideUnitSource* m_Units = nullptr;
};
