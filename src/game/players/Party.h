// A player's party: the portable state of a player between zones and games. Its heroes, the items
// it carries, its money, its named values (quest states, zone flags, script variables, game time)
// and the zone and entrance where it stands. A party owns private item and spell managers, so its
// items live outside any world until it is deployed. Parties travel as the party stream: inside
// game packets, saved games, the party store, player profiles and personage files ("mp\NN.mp").
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/objects/InstanceRef.h"
#include "core/objects/VarMap.h"
#include "game/players/PartyHero.h"
#include "world/items/ItemWorkshop.h"

class CDataStream;
class CItem;
class CMapList;
class CTagArchive;

// The block type of a personage file.
constexpr int32_t kPartyFileBlockType = 276;

class CParty : public CBaseObject, public CItemWorkshop {
public:
    CParty();
    // A copy holds duplicates of the source's items in its own managers.
    CParty(const CParty& other);
    CParty& operator=(const CParty& other);
    ~CParty() override;

    // Create: the services exist and the party is empty. Done: heroes and items go, and the
    // services with them (a later Create or Load makes them again).
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CParty"; }
    ClassId GetClassId() const override { return ClassId::CParty; }
    // The party stream with named values.
    void Load(CDataStream& stream) override { Load(stream, true); }
    void Save(CDataStream& stream) override { Save(stream, true); }

    // Releases items and heroes; zone "", entrance 0, money 0; the named values too when asked.
    void Clear(bool clearValues, bool keepOwner = false);
    void Save(CDataStream& stream, bool withValues) const;
    // Reads a party stream of the stream's version. The party changes only when the whole stream
    // read; false with a reason otherwise.
    bool Load(CDataStream& stream, bool withValues, std::string* error = nullptr);
    void Assign(const CParty& source);
    // The party with named values as one stream image in the field of that tag. Reading answers
    // false, the party unchanged, for an image that does not load.
    bool Serialize(CTagArchive& archive, uint8_t tag);

    // Adds count (the item's own, or 1) of the item: onto an equal item when merging, else as a
    // duplicate made in this party's item manager. Null for no item.
    CItem* AddItem(CItem* item, bool useItemCount, bool merge);
    // One of a stack goes (the item is answered), or the whole entry (null is answered).
    CItem* RemoveItem(CItem* item, bool all);
    void RemoveQuestItems();
    void DestroyItems();

    // A new hero equipped from its unit prototype. A prototype that the units database lacks adds
    // no hero: a line goes to the output stream and null is answered.
    CPartyHero* AddHero(const std::string& objectName, const std::string& prototype, const std::string& name);
    CPartyHero* FindHero(int32_t unitKey);
    bool RemoveHero(int32_t unitKey);
    // Spell items and weapons become those of the starting kit (hero template) of the prototype;
    // false when it has none.
    bool ApplyStartingKit(CPartyHero& hero);
    // From an edge zone, the game zones its exits lead to become known ("z." + name at least 1).
    void MarkReachableZones(const CMapList& mapList);

    // Personage files: one save block of type 276 named by a number ("07.mp") in the folder (which
    // ends with a separator). A name that is not a number and an extension writes nothing.
    bool SaveFile(const std::string& folder, const std::string& fileName) const;
    bool LoadFile(const std::string& folder, const std::string& fileName);

    std::vector<CPartyHero> heroes;
    std::vector<CInstanceRef<CItem>> inventory;
    int32_t money = 0;
    CVarMap values;
    std::string zone;
    int32_t entrance = 0;

private:
    // The stream with the given money pad (Save draws it from the global random generator).
    void Write(CDataStream& stream, bool withValues, uint32_t pad) const;
    // Reads into this party, which is empty; false with a reason on damage.
    bool Read(CDataStream& stream, bool withValues, std::string& error);
    // Makes this party's heroes and items those of a party read elsewhere.
    void TakeOver(const CParty& loaded, bool withValues);
    bool EquipFromPrototype(CPartyHero& hero);
};

// "07.mp": digits, a dot and an extension, and nothing that leaves the folder.
bool IsPartyFileName(const std::string& fileName);

// The multiplayer personages: the parties of the files "*.mp" of a folder.
class CPartyFileList {
public:
    struct SEntry {
        std::unique_ptr<CParty> party;
        std::string fileName;
    };

    // The entries become the personage files of the folder that load and hold exactly one hero
    // (their named values are dropped).
    void Scan();
    // Writes every entry to its file; the folder is made when missing.
    void SaveAll();

    std::string folder; // ends with a separator
    std::vector<SEntry> entries;
    CParty current;
    std::string further;
};

extern CPartyFileList g_partyFileList;
