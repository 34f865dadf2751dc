/*
 * Keeps parties by account key, together with records, profiles and the list of named player
 * slots. Parties are copied in and out, so a caller's party stays separate from the stored one.
 * Named play goes through one slot: it is loaded by the current name and written back under the
 * name remembered at loading. Saving packs everything into one tagged archive in memory and writes
 * it as a single block; loading parses that block into local values and replaces the store's only
 * when all of it has read.
 */
#include "game/players/PartyStore.h"

#include <algorithm>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"

CPartyStore g_partyStore;
int32_t CPartyStore::s_NextAccountKey = 1;

namespace {

// A count in a chunk cannot name more elements than the chunk holds fields of their tag.
int32_t ReadCount(CTagArchive& archive, uint8_t countTag, uint8_t elementTag)
{
    int32_t count = 0;
    archive.Field(countTag, &count, 4);
    // A count of 5 with 3 fields of the element tag gives 3, and a negative count gives 0, so
    // loops over the result stay within what the chunk holds.
    return std::clamp(count, 0, archive.CountChunks(elementTag));
}

void WriteCount(CTagArchive& archive, uint8_t tag, size_t count)
{
    int32_t n = static_cast<int32_t>(count);
    archive.Field(tag, &n, 4);
}

} // namespace

// Key 0 means no stored party: it succeeds with an emptied one. An unknown key fails and leaves
// the caller's party as it was.
bool CPartyStore::FindParty(uint32_t key, CParty& party) const
{
    if (key == 0) {
        party.Clear(true);
        return true;
    }
    auto it = parties.find(key);
    if (it == parties.end())
        return false;
    party.Assign(*it->second);
    return true;
}

void CPartyStore::StoreParty(uint32_t key, const CParty& party)
{
    // Key 0 is FindParty's empty party and must stay so.
    if (key == 0)
        return;
    // Indexing creates a null pointer for a new key; its party is made just below.
    std::unique_ptr<CParty>& stored = parties[key];
    if (!stored)
        stored = std::make_unique<CParty>();
    stored->Assign(party);
}

// Keys start at 1 because 0 stands for the empty party. The counter is static, so every store
// draws from the same sequence.
void CPartyStore::NewAccountKey(uint32_t& key) { key = static_cast<uint32_t>(s_NextAccountKey++); }

void CPartyStore::LoadNamedParty(CParty& party)
{
    if (CParty* slot = playerList.FindPartyByName(playerList.currentName))
        party.Assign(*slot);
    else
        party.Clear(true);
    // StoreNamedParty writes back by this name, so a later change of currentName does not send the
    // party to another slot.
    playerList.loadedName = playerList.currentName;
    // Only the slot just copied counts as unchanged; when the name matches none, the look-up gives
    // null and no slot is touched.
    for (CSharedRef<CPlayerInfo>& slot : playerList.entries)
        if (slot && &slot->party == playerList.FindPartyByName(playerList.currentName))
            slot->changed = false;
}

void CPartyStore::MarkAllChanged()
{
    for (CSharedRef<CPlayerInfo>& slot : playerList.entries)
        if (slot)
            slot->changed = true;
}

void CPartyStore::StoreNamedParty(const CParty& party)
{
    if (CParty* slot = playerList.FindPartyByName(playerList.loadedName))
        slot->Assign(party);
    // The game's progress (time, quest states, zone flags) is shared by every slot.
    for (CSharedRef<CPlayerInfo>& slot : playerList.entries) {
        // A slot that is itself the source needs no copy.
        if (!slot || &slot->party == &party)
            continue;
        slot->party.values = party.values;
        slot->party.zone = party.zone;
        slot->party.entrance = party.entrance;
    }
}

void CPartyStore::ResetSinglePlayer()
{
    playerList.Reset();
    CreateDefaultProfiles(profiles, false);
}

// The profiles are left in place.
void CPartyStore::Clear()
{
    parties.clear();
    records.clear();
    spare = 0;
    playerList.entries.clear();
    playerList.currentName.clear();
    playerList.loadedName.clear();
}

void CPartyStore::ResetNetworkGame()
{
    playerList.Reset();
    CreateDefaultProfiles(profiles, true);
}

void CPartyStore::Save(CDataStream& stream)
{
    CMemoryStream image;
    CTagArchive archive;
    archive.Open(image, false);
    // The entries lie side by side: the n-th key field and the n-th party field make one entry.
    archive.BeginChunk(1);
    WriteCount(archive, 0, parties.size());
    for (auto& [key, party] : parties) {
        uint32_t k = key;
        archive.Field(1, &k, 4);
        party->Serialize(archive, 2);
    }
    archive.EndChunk();
    archive.BeginChunk(2);
    WriteCount(archive, 0, records.size());
    for (SRecord& record : records) {
        archive.BeginChunk(1);
        archive.FieldString(1, record.first);
        archive.FieldString(2, record.second);
        archive.BeginChunk(3);
        WriteCount(archive, 0, record.values.size());
        for (int32_t& value : record.values)
            archive.Field(1, &value, 4);
        archive.EndChunk();
        archive.EndChunk();
    }
    archive.EndChunk();
    archive.Field(3, &spare, 4);
    archive.BeginChunk(4);
    WriteCount(archive, 0, profiles.size());
    for (CSharedRef<CPlayerProfile>& profile : profiles)
        archive.FieldObject(1, profile.Get());
    archive.EndChunk();
    archive.BeginChunk(5);
    playerList.Serialize(archive);
    archive.EndChunk();
    // Closing completes the image, so it comes before the rewind and the write.
    archive.Close(image);
    image.Seek(0);
    stream.WriteBlock(image);
}

bool CPartyStore::Load(CDataStream& stream, std::string* error)
{
    auto fail = [error](const char* reason) {
        if (error != nullptr)
            *error = reason;
        return false;
    };
    CMemoryStream image;
    if (!stream.ReadBlock(image))
        return fail("the party store's block is cut short");
    image.Seek(0);
    CTagArchive archive;
    if (!archive.Open(image, true))
        return fail("the party store's block is no tagged-field archive");

    std::map<uint32_t, std::unique_ptr<CParty>> readParties;
    archive.BeginChunk(1);
    // An entry needs both its halves, so 3 keys and 2 parties make 2 entries.
    const int32_t partyCount = std::min(ReadCount(archive, 0, 1), ReadCount(archive, 0, 2));
    for (int32_t i = 0; i < partyCount; ++i) {
        // Occurrences count from 1, the loop from 0.
        archive.SetOccurrence(i + 1);
        uint32_t key = 0;
        archive.Field(1, &key, 4);
        auto party = std::make_unique<CParty>();
        if (!party->Serialize(archive, 2))
            return fail("a stored party does not read");
        // Key 0 is dropped, as in StoreParty; a repeated key keeps its last party.
        if (key != 0)
            readParties[key] = std::move(party);
    }
    archive.SetOccurrence(1);
    archive.EndChunk();

    std::vector<SRecord> readRecords;
    archive.BeginChunk(2);
    const int32_t recordCount = ReadCount(archive, 0, 1);
    for (int32_t i = 0; i < recordCount; ++i) {
        archive.SetOccurrence(i + 1);
        archive.BeginChunk(1);
        SRecord record;
        archive.FieldString(1, record.first);
        archive.FieldString(2, record.second);
        archive.BeginChunk(3);
        const int32_t valueCount = ReadCount(archive, 0, 1);
        for (int32_t j = 0; j < valueCount; ++j) {
            archive.SetOccurrence(j + 1);
            int32_t value = 0;
            archive.Field(1, &value, 4);
            record.values.push_back(value);
        }
        archive.EndChunk();
        archive.EndChunk();
        readRecords.push_back(std::move(record));
    }
    archive.SetOccurrence(1);
    archive.EndChunk();
    int32_t readSpare = 0;
    archive.Field(3, &readSpare, 4);

    // Saves made before the profiles and the player list keep the current ones.
    const bool hasProfiles = archive.CountChunks(4) > 0;
    CProfileList readProfiles;
    if (hasProfiles) {
        archive.BeginChunk(4);
        const int32_t count = ReadCount(archive, 0, 1);
        for (int32_t i = 0; i < count; ++i) {
            archive.SetOccurrence(i + 1);
            auto* profile = dynamic_cast<CPlayerProfile*>(archive.FindObject(1));
            // A missing object, one of another class and a profile whose read failed all reject
            // the whole block.
            if (profile == nullptr || profile->ReadFailed())
                return fail("a camp profile does not read");
            readProfiles.emplace_back(profile);
        }
        archive.SetOccurrence(1);
        archive.EndChunk();
    }
    const bool hasPlayerList = archive.CountChunks(5) > 0;
    CPlayerInfoList readList;
    if (hasPlayerList) {
        archive.BeginChunk(5);
        const bool ok = readList.Serialize(archive);
        archive.EndChunk();
        if (!ok)
            return fail("a slot of the player list does not read");
    }
    archive.Close(image);

    // All checks are behind this point, so the store changes as a whole or not at all.
    parties = std::move(readParties);
    records = std::move(readRecords);
    spare = readSpare;
    if (hasProfiles)
        profiles = std::move(readProfiles);
    if (hasPlayerList)
        playerList = std::move(readList);
    return true;
}
