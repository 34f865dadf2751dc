/*
 * Keeps the named party slots and moves them to and from a tagged archive. Reset leaves one
 * unnamed slot with a starting party, and lookups fall back on an unnamed slot when a name is not
 * found. Serialize uses the same field numbers in both directions; on reading, it gathers the
 * slots in a separate list and replaces the current one only after they have all read well. The
 * archive creates slots by class id, so RegisterPlayerFactories has to run before a list is read.
 */
#include "game/players/PlayerInfo.h"

#include <algorithm>
#include <new>

#include "core/objects/FactoryRegistry.h"
#include "core/streams/TagArchive.h"
#include "game/players/PlayerProfile.h"

namespace {

constexpr float kStartHour = 6.0f;

} // namespace

void CPlayerInfo::Serialize(CTagArchive& archive)
{
    archive.FieldString(1, name);
    // This method returns nothing, so the party's result is kept for the list, which asks
    // ReadFailed for each slot it reads.
    m_ReadFailed = !party.Serialize(archive, 2);
}

void CPlayerInfoList::Reset()
{
    entries.clear();
    currentName.clear();
    loadedName.clear();
    CSharedRef<CPlayerInfo> slot(NewSharedObject<CPlayerInfo>());
    slot->party.AddHero("Hero", "Human Hero", "");
    slot->party.zone = kFirstZoneName;
    slot->party.entrance = 0;
    slot->party.values.Set("gtime", kStartHour);
    entries.push_back(std::move(slot));
}

CPlayerInfo* CPlayerInfoList::FindSlot(const std::string& slotName) const
{
    // An exact match from the front wins, then the last unnamed slot: with slots "", "A", "",
    // asking for "B" gives the third, but asking for "" gives the first.
    for (const CSharedRef<CPlayerInfo>& slot : entries)
        if (slot && slot->name == slotName)
            return slot.Get();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (*it && (*it)->name.empty())
            return it->Get();
    return nullptr;
}

CParty* CPlayerInfoList::FindPartyByName(const std::string& slotName) const
{
    CPlayerInfo* slot = FindSlot(slotName);
    return slot != nullptr ? &slot->party : nullptr;
}

void CPlayerInfoList::AddPlayerInfo(const std::string& slotName)
{
    CSharedRef<CPlayerInfo> slot(NewSharedObject<CPlayerInfo>());
    slot->name = slotName;
    entries.push_back(std::move(slot));
}

void CPlayerInfoList::RemovePlayerInfo(const std::string& slotName)
{
    std::erase_if(entries, [&slotName](const CSharedRef<CPlayerInfo>& slot) { return slot && slot->name == slotName; });
}

bool CPlayerInfoList::Serialize(CTagArchive& archive)
{
    archive.BeginChunk(1);
    if (!archive.IsReading()) {
        int32_t count = static_cast<int32_t>(entries.size());
        archive.Field(1, &count, 4);
        for (const CSharedRef<CPlayerInfo>& slot : entries)
            archive.FieldObject(2, slot.Get());
        archive.EndChunk();
        archive.FieldString(2, currentName);
        archive.FieldString(3, loadedName);
        return true;
    }
    int32_t count = 0;
    archive.Field(1, &count, 4);
    // The count cannot name more slots than the chunk holds fields for.
    count = std::clamp(count, 0, archive.CountChunks(2));
    std::vector<CSharedRef<CPlayerInfo>> read;
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        // Occurrences count from 1, so the first slot, i = 0, is occurrence 1.
        archive.SetOccurrence(i + 1);
        auto* slot = dynamic_cast<CPlayerInfo*>(archive.FindObject(2));
        // A bad slot does not end the loop, so the chunk is still closed and the names after it
        // are read before the answer is false.
        if (slot == nullptr || slot->ReadFailed())
            ok = false;
        else
            read.emplace_back(slot);
    }
    archive.SetOccurrence(1);
    archive.EndChunk();
    std::string current, loaded;
    archive.FieldString(2, current);
    archive.FieldString(3, loaded);
    if (!ok)
        return false;
    entries = std::move(read);
    currentName = std::move(current);
    loadedName = std::move(loaded);
    return true;
}

CSharedObject* CreatePlayerInfo() { return new (std::nothrow) CPlayerInfo; }

void RegisterPlayerFactories()
{
    GetFactoryRegistry().Register(kPlayerProfileClassId, CreatePlayerProfile);
    GetFactoryRegistry().Register(kPlayerInfoClassId, CreatePlayerInfo);
}
