// Worlds with a real map-object manager for the unit and factory tests: a units database written
// here, an archive "database.res" holding it and a model's animation database, items and players
// that record what they are asked, and a server and a client world whose half managers build the
// real halves.
#pragma once
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "support/FigureArchives.h"
#include "core/objects/ClientSpecificManager.h"
#include "core/streams/MemoryStream.h"
#include "core/objects/ServerSpecificManager.h"
#include "core/streams/TagArchive.h"
#include "support/TempDir.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/ObjectFixtures.h"
#include "world/objects/statics/TorchObjectSpecific.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/UnitFactory.h"
#include "world/units/server/UnitServer.h"
#include "world/rules/UnitsDatabase.h"
#include "writers/ResWriter.h"
#include "support/StreamBytes.h"

namespace unit_fixtures {

using Bytes = std::vector<uint8_t>;

// These small writers take their value as a by-value parameter, so callers can pass literals and
// Field still gets the address of a real variable. The size is fixed at 4 bytes, which an int32_t
// and a float both fill.
inline void Int(CTagArchive& a, uint8_t tag, int32_t v) { a.Field(tag, &v, 4); }
inline void Float(CTagArchive& a, uint8_t tag, float v) { a.Field(tag, &v, 4); }
// The field length comes from the number of values: seven floats make a 28-byte field. A caller
// that adds or drops a value therefore changes the record layout the reader meets.
inline void Floats(CTagArchive& a, uint8_t tag, std::vector<float> v) { a.Field(tag, v.data(), 4 * static_cast<int>(v.size())); }
inline void Text(CTagArchive& a, uint8_t tag, std::string text) { a.FieldString(tag, text); }
// Writes a chunk under the tag that holds one string field, with inner tag 1, per name in order.
// An empty list still writes its chunk, with nothing inside.
inline void List(CTagArchive& a, uint8_t tag, const std::vector<std::string>& names)
{
    a.BeginChunk(tag);
    // The loop variable is a copy, so the caller's const list stays untouched whatever FieldString
    // does with the string it is handed.
    for (std::string name : names)
        a.FieldString(1, name);
    a.EndChunk();
}

// The input for one prototype record. The constructor covers the values tests vary most; the
// remaining members have defaults and are assigned afterwards, as DefaultPrototypes does.
// UnitsDatabaseBytes decides which tag each member is written under.
struct TestPrototype {
    TestPrototype(std::string n, std::string b, float hp = 100, float mp = 30, float speed = 0.5f)
        : name(std::move(n)), base(std::move(b)), hitPoints(hp), mana(mp), moveSpeed(speed)
    {
    }

    std::string name;
    std::string base;
    float hitPoints;
    float mana;
    float moveSpeed;
    float morph[3] = {0.5f, 0.25f, 0.75f};
    float skillLevel = 4.6f;
    float magicSkills[3] = {3.9f, 5.2f, 6.7f};
    std::vector<std::string> armour;
    // The name "none" marks an empty weapon slot. It is written to the database like other names,
    // and CTestItemManager does not know it, so a lookup by that name yields null.
    std::string weapon1 = "none";
    std::string weapon2 = "none";
    std::vector<std::string> spells;
};

// Two body-part records, two base records ("human" of kind 50 with all six parts; "beast" of kind 52
// without a right hand), the prototypes given, and a hero template for "Hero".
inline Bytes UnitsDatabaseBytes(const std::vector<TestPrototype>& prototypes)
{
    // The database is four top-level chunks, tagged 1 to 4: body parts, base records, prototypes
    // and hero templates. Within each, a record is a nested chunk with tag 1 whose name is field
    // 0. BeginChunk and EndChunk calls must stay paired, or later records end up nested inside
    // earlier ones.
    CMemoryStream stream;
    CTagArchive a;
    a.Open(stream, false, 1);
    a.BeginChunk(1);
    for (auto [name, kind] : {std::pair<std::string, int>{"arm", 2}, {"leg", 3}}) {
        a.BeginChunk(1);
        Text(a, 0, name);
        Int(a, 4, kind);
        // Derived from the kind so that the two records differ: "arm" gets 2 * 16 = 32 and "leg"
        // gets 3 * 16 = 48.
        Int(a, 3, kind * 16);
        a.EndChunk();
    }
    a.EndChunk();
    a.BeginChunk(2);
    for (auto [name, kind] : {std::pair<std::string, int>{"human", 50}, {"beast", 52}}) {
        a.BeginChunk(1);
        Text(a, 0, name);
        Int(a, 1, kind);
        Float(a, 2, 0.5f);
        Float(a, 3, 0.25f);
        Int(a, 5, 1);
        Float(a, 6, 120.0f);
        Floats(a, 7, {0.9f, 0.6f, 0.3f, 0.1f});
        Int(a, 9, 0x70003);
        Int(a, 10, 0x60005);
        Floats(a, 39, {1, 2, 3, 4, 5, 6, 7});
        // The six parts take the consecutive tags 12 to 17. Parts 0 to 3 refer to the "arm" record
        // and parts 4 and 5 to "leg", so these names must match the ones written in the first
        // chunk.
        for (int k = 0; k < 6; ++k) {
            a.BeginChunk(static_cast<uint8_t>(12 + k));
            Text(a, 0, k >= 4 ? "leg" : "arm");
            // The value grows with the part index, 10, 20, 30 up to 60, so a test can tell from
            // the number which part it came from. For kind 52, part 3 gets 0 instead of 40, which
            // is how the beast lacks that hand.
            Float(a, 2, kind == 52 && k == 3 ? 0.0f : 10.0f * static_cast<float>(k + 1));
            Float(a, 3, 0.1f);
            a.EndChunk();
        }
        Float(a, 33, 0.125f);
        a.EndChunk();
    }
    a.EndChunk();
    a.BeginChunk(3);
    // Fields that use p vary per prototype. The literals under tags 11, 22, 23 and 25 are the same
    // for each record, so a test can expect them whichever prototype it picks.
    for (const TestPrototype& p : prototypes) {
        a.BeginChunk(1);
        Text(a, 0, p.name);
        Text(a, 1, p.base);
        for (int i = 0; i < 3; ++i)
            Float(a, static_cast<uint8_t>(5 + i), p.morph[i]);
        Float(a, 9, p.hitPoints);
        Float(a, 10, p.mana);
        Float(a, 11, 2.0f);
        Float(a, 13, p.moveSpeed);
        Float(a, 21, p.skillLevel);
        Float(a, 22, 7.5f);
        Float(a, 23, 2.4f);
        Floats(a, 25, {11, 12, 13, 14, 15, 16});
        Floats(a, 30, {p.magicSkills[0], p.magicSkills[1], p.magicSkills[2]});
        // Both lists are written even when empty, so the record has the same set of tags for each
        // prototype.
        List(a, 31, p.spells);
        List(a, 32, p.armour);
        Text(a, 33, p.weapon1);
        Text(a, 42, p.weapon2);
        a.EndChunk();
    }
    a.EndChunk();
    a.BeginChunk(4);
    // The template is written whatever prototypes were passed in. Its name equals that of the
    // "Hero" prototype in DefaultPrototypes, so renaming one means renaming the other.
    a.BeginChunk(1);
    Text(a, 0, "Hero");
    Float(a, 3, 40.0f);
    Float(a, 4, 30.0f);
    Float(a, 5, 20.0f);
    uint8_t useSkills[3] = {1, 2, 3};
    uint8_t skills[8] = {4, 5, 6, 7, 8, 9, 10, 11};
    // These two fields are plain byte arrays, so their lengths are 3 and 8 bytes, not multiples of
    // 4 as with the float fields above.
    a.Field(6, useSkills, 3);
    a.Field(7, skills, 8);
    a.EndChunk();
    a.EndChunk();
    // The archive has to be closed before the buffer is read, since Close still works on the
    // stream. The bytes are then copied out because the stream is a local and its buffer goes away
    // on return.
    a.Close(stream);
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Three units that differ where tests need it: Hero has both weapons and the default figures,
// Guard has only the second weapon and two spells, and Wolf is built on "beast". Item and spell
// names must be ones CTestItemManager knows, otherwise the item is not created.
inline std::vector<TestPrototype> DefaultPrototypes()
{
    TestPrototype hero{"Hero", "human"};
    hero.armour = {"helmet", "boots"};
    hero.weapon1 = "sword";
    hero.weapon2 = "bow";
    hero.spells = {"fireball"};
    TestPrototype guard{"Guard", "human", 80, 10};
    guard.armour = {"helmet"};
    guard.weapon2 = "sword";
    guard.spells = {"heal", "fireball"};
    // The wolf is given a helmet and a sword although its base record has a zero for part 3, so it
    // combines equipment with a body that cannot use all six parts.
    TestPrototype wolf{"Wolf", "beast", 60, 0, 0.8f};
    wolf.armour = {"helmet"};
    wolf.weapon1 = "sword";
    wolf.spells = {"heal"};
    return {hero, guard, wolf};
}

// A model's animation database: entries of (name, selector, requirement, frame count, hit frame).
struct AnimSpec {
    // At most 15 bytes of the name reach the database; a longer one is cut off there.
    std::string name;
    uint32_t selector;
    uint32_t requirement = 0;
    int32_t frames = 0;
    int32_t hitFrame = 0;
};

// speeds: the header's speed values a, c and b (offsets 32, 36, 40).
inline Bytes AnimationDatabase(const std::vector<AnimSpec>& entries, const float (&speeds)[3] = {0.0f, 0.0f, 0.0f})
{
    // A 44-byte header is followed by 88 bytes per entry, so five entries take 44 + 440 = 484
    // bytes. The vector starts zeroed, so offsets not written below read as 0.
    Bytes bytes(44 + 88 * entries.size());
    // Stores the value lowest byte first, independent of the host: 0x00040001 becomes 01 00 04 00.
    auto put = [&bytes](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    put(4, static_cast<uint32_t>(entries.size()));
    // The array order is the file order, so speeds[0], [1] and [2] land at 32, 36 and 40. bit_cast
    // keeps the float's bit pattern: 1.0f is stored as 0x3F800000, not as the integer 1.
    for (int i = 0; i < 3; ++i)
        put(32 + 4 * static_cast<size_t>(i), std::bit_cast<uint32_t>(speeds[i]));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Start of entry i; the third entry (i = 2) begins at 44 + 176 = 220.
        size_t at = 44 + 88 * i;
        // The name field ends where the index starts, at offset 16. Copying at most 15 bytes
        // leaves the last one zero, so the name stays terminated.
        std::memcpy(&bytes[at], entries[i].name.c_str(), std::min<size_t>(entries[i].name.size(), 15));
        put(at + 16, static_cast<uint32_t>(i));
        put(at + 20, entries[i].selector);
        put(at + 24, entries[i].requirement);
        put(at + 32, static_cast<uint32_t>(entries[i].frames));
        put(at + 64, static_cast<uint32_t>(entries[i].hitFrame));
    }
    return bytes;
}

// An item of the narrow item interface.
class CTestItem : public CUnitItem {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CTestItem"; }
    ClassId GetClassId() const override { return classId; }

    float GetDurability() const override { return durability; }
    // The value is stored as given, with no clamping to GetMaxDurability, so a test reads back
    // exactly what the code under test set.
    void SetDurability(float value) override { durability = value; }
    float GetMaxDurability() const override { return 100.0f; }
    int32_t GetHardness() const override { return 0; }
    int32_t GetCount() const override { return count; }
    float GetWeight() const override { return weight; }
    int32_t GetSlot() const override { return slot; }
    // The index is ignored: one array of seven values, zero until a test fills it, answers for
    // each index.
    const float* GetProtection(int) const override { return protection; }
    int32_t GetFlagWord(int) const override { return 0; }
    uint8_t GetMeleeBonus() const override { return 0; }
    uint8_t GetRangedBonus() const override { return 0; }
    uint8_t GetUseSkillBonus(int) const override { return 0; }
    int32_t GetKindWord() const override { return kindWord; }
    float GetCharge() const override { return charge; }
    // A new item has charge 0, which is below this fixed requirement. A test that needs a
    // sufficiently charged item has to set charge to 5 or more.
    float GetRequiredCharge() const override { return 5.0f; }
    int32_t GetPrototypeKind() const override { return prototypeKind; }
    int32_t GetWeaponType() const override { return weaponType; }

    // The class id is data rather than a constant, so this one class can pose as a weapon, an
    // armour piece or a spell. CTestItemManager sets it after creation.
    ClassId classId = ClassId::CItemWeapon;
    std::string name;
    float durability = 50.0f;
    int32_t count = 1;
    float weight = 1.0f;
    // -1 means that the item has no armour position; 0 is a real position, so checks must use >=
    // 0.
    int32_t slot = -1;
    float protection[7] = {};
    int32_t kindWord = 0;
    float charge = 0.0f;
    int32_t prototypeKind = 0;
    int32_t weaponType = 1;
};

// The item manager: knows a few names (armour with their positions, weapons, spells).
class CTestItemManager : public CBaseManager, public CUnitItemManager {
public:
    // The requested kind is ignored and a CTestItem is made for any number. Make relies on this
    // for its unchecked cast.
    CBaseObject* CreateInstance(int32_t) override { return new CTestItem; }
    const char* GetClassName() const override { return "CTestItemManager"; }
    ClassId GetClassId() const override { return ClassId::CItemManager; }

    CUnitItem* CreateItemByName(const char* name) override
    {
        // Maps a name to its kind word and armour position. The table is built on the first call
        // and shared afterwards. A new item needs a line here, with -1 as the position for a
        // weapon.
        static const std::map<std::string, std::pair<int32_t, int32_t>> known = {
            {"helmet", {0x30005, 0}}, {"boots", {0x40005, 5}}, {"sword", {0x10004, -1}},
            {"bow", {0x20004, -1}}};
        auto found = known.find(name);
        if (found == known.end())
            return nullptr;
        CTestItem* item = Make(name, found->second.first);
        item->slot = found->second.second;
        // The position alone decides the class: "helmet" has position 0 and becomes armour,
        // "sword" has -1 and becomes a weapon.
        item->classId = item->slot >= 0 ? ClassId::CItemArmor : ClassId::CItemWeapon;
        if (std::string(name) == "bow")
            item->weaponType = CUnitItem::kBowType;
        return item;
    }
    CUnitItem* CreateSpellItem(const char* name) override
    {
        std::string text = name;
        // Only these two spell names are accepted; others give null, as unknown items do. Accepted
        // spells keep the default slot of -1.
        if (text != "fireball" && text != "heal")
            return nullptr;
        CTestItem* item = Make(text, text == "heal" ? 0x70008 : 0x60008);
        item->classId = ClassId::CItemSpell;
        return item;
    }
    // The cast goes from the manager's object type to the item interface. It gives null for a null
    // pointer, so a failed lookup needs no check of its own.
    CUnitItem* FindItem(int32_t key) override { return dynamic_cast<CUnitItem*>(FindInstant(key)); }

    CTestItem* Make(const std::string& name, int32_t kindWord)
    {
        // Registering, rather than calling new directly, is what lets FindItem find the item by
        // key later. The static_cast is valid because CreateInstance makes nothing but CTestItem.
        auto* item = static_cast<CTestItem*>(RegisterInstant(1, -1));
        item->name = name;
        item->kindWord = kindWord;
        item->durability = 50.0f;
        return item;
    }
};

// Stands in for the player that owns units. It appends what it is told to plain vectors in call
// order, for tests to inspect, and does not own the units it lists.
class CTestPlayer : public CUnitOwner {
public:
    CTestPlayer(int32_t playerKey, int32_t playerId) : key(playerKey), id(playerId) {}
    int32_t GetKey() const override { return key; }
    int32_t GetPlayerId() const override { return id; }
    void AddUnit(CUnit* unit) override { units.push_back(unit); }
    // Removes each entry equal to the pointer and does nothing if the unit is not listed. AddUnit
    // does not filter duplicates, so a unit added twice shows up twice until it is removed.
    void RemoveUnit(CUnit* unit) override { std::erase(units, unit); }
    CUnitItem* GetHeroItem(CUnit*, HeroItemList, int) override { return nullptr; }
    void OnWeaponBroken(CUnit*, int slot) override { brokenSlots.push_back(slot); }
    void AddItems(const std::vector<CUnitItem*>& items, int) override
    {
        for (CUnitItem* item : items)
            received.push_back(static_cast<CTestItem*>(item)->name);
    }
    void SendUnitValue(CUnit*, int32_t value) override { sentValues.push_back(value); }

    int32_t key;
    int32_t id;
    std::vector<CUnit*> units;
    std::vector<int> brokenSlots;
    std::vector<std::string> received;
    std::vector<int32_t> sentValues;
};

// Records what the client's unit half is told.
class CRecordingClientHalf : public CUnitClientSpecific {
public:
    // Keeps the part and the amount lost, in call order; the third argument is dropped.
    void OnBodyPartHit(int part, float lost, int) override { hits.push_back({part, lost}); }
    void OnBodyPartsChanged() override { ++bodyPartChanges; }
    void OnPathGoalReceived() override { ++goalsReceived; }
    void OnAnimationChanged(float tick) override { animationTicks.push_back(tick); }

    std::vector<std::pair<int, float>> hits;
    int bodyPartChanges = 0;
    int goalsReceived = 0;
    std::vector<float> animationTicks;
};

class CTestClient3DHalf : public CObject3DSpecific {
public:
    int Init() override { return 1; }
    // Clears the link back to the object, so the half does not keep a pointer to something that
    // may be destroyed after it.
    void Done() override { m_Object = nullptr; }
    const char* GetClassName() const override { return "CTestClient3DHalf"; }
    ClassId GetClassId() const override { return ClassId::CObject3DClientSpecific; }
    int AddPart(CFigure*) override { return 0; }
    int RemovePart(CFigure*) override { return 0; }
};

// Adds nothing to its base and is registered as the torch half in both the server and the client
// world.
class CTestTorchHalf : public CTorchObjectSpecific {};

// Writes the installation archive of the tests into a folder and loads the units database from it.
class CTestInstallation {
public:
    // Fills the global units database as well as writing the archive, so tests should keep one
    // installation at a time: a second one replaces the first one's data, and destroying either
    // empties it for both.
    explicit CTestInstallation(const std::vector<TestPrototype>& prototypes = DefaultPrototypes())
    {
        Bytes units = UnitsDatabaseBytes(prototypes);
        std::string error;
        g_unitsDatabase.Clear();
        // The outcome is kept in loaded and the error text is dropped. Construction carries on
        // after a failed read, so a test has to check loaded itself.
        loaded = g_unitsDatabase.Read(units.data(), units.size(), error);
        CResWriter writer;
        // The archive gets the same bytes that were just read into the global database, so both
        // views of the units agree.
        writer.Add("units.udb", units);
        // Only "dieA" has a requirement, the single bit 22 (0x00400000). None of the entries here
        // has frames or a hit frame, unlike those of fighter.adb.
        writer.Add("hero.adb", AnimationDatabase({{"stand", 0x00040001}, {"walk", 0x00040007}, {"Run", 0x00080003},
                                                  {"plain", 0x00040000}, {"dieA", 0x001C0000, 1u << 22}}));
        // Three different speeds, so that mixing up two of the header values shows in a test.
        writer.Add("speedy.adb", AnimationDatabase({{"stand", 0x00040001}}, {1.0f, 2.0f, 3.0f}));
        // A fighter's timed animations: standing, walking, hit reactions and the two cast variants.
        writer.Add("fighter.adb", AnimationDatabase({{"stand", 0x80580000, 0, 10},
                                                     {"hit", 0x06200000, 0, 6},
                                                     {"castA", 0x018C0000, 0, 12, 5},
                                                     {"castB", 0x028C0000, 0, 12, 5},
                                                     {"walk", 0x80140000, 0, 8},
                                                     {"walkhit", 0x04200000, 0, 4}}));
        writer.Write(dir.File("database.res"));
    }
    // Empties the global database so that prototypes of one test do not leak into the next.
    ~CTestInstallation() { g_unitsDatabase.Clear(); }

    TempDir dir;
    bool loaded = false;
};

// One object plays the manager owner and the three world interfaces, for a server or a client
// depending on the constructor flag. It keeps the path of the installation's folder and reads its
// archives, so the installation must outlive it.
class CUnitTestWorld : public CManagerOwner, public CObjectWorld, public CUnitWorld, public CMapObjectWorld {
public:
    CUnitTestWorld(bool server, const CTestInstallation& installation)
        : isServer(server), resourcesPath(installation.dir.Path() + "/")
    {
        // A figure manager without models: it registers the animation systems, and objects load
        // no parts.
        if (std::string error; !BuildFigureArchives(installation.dir.Path(), {}, error))
            throw std::runtime_error("the figure archives: " + error);
        {
            // The surrounding braces limit this object to the call below, so the changed resources
            // path does not last beyond the creation of the figure manager.
            ScopedResourcesPath path(installation.dir.Path());
            figures.Create(this);
        }
        items.Create(this);
        serverHalves.Create(this);
        clientHalves.Create(this);
        CHalfFactories& s = serverHalves.GetFactories();
        // The cast gives each lambda the return type CBaseObject*, whatever class it makes. The
        // server world gets the real 3D, map-object and unit halves; only the torch uses a test
        // class.
        s.Set(HalfKind::Object3D, [] { return static_cast<CBaseObject*>(new CObject3DServer); });
        s.Set(HalfKind::MapObject, [] { return static_cast<CBaseObject*>(new CMapObjectServer); });
        s.Set(HalfKind::Unit, &CUnitServer::Make);
        s.Set(HalfKind::Torch, [] { return static_cast<CBaseObject*>(new CTestTorchHalf); });
        // The client gets test classes throughout. Its unit half is the recording one, which
        // ClientUnitHalf relies on.
        CHalfFactories& c = clientHalves.GetFactories();
        c.Set(HalfKind::Object3D, [] { return static_cast<CBaseObject*>(new CTestClient3DHalf); });
        c.Set(HalfKind::MapObject, [] { return static_cast<CBaseObject*>(new CTestClientHalf); });
        c.Set(HalfKind::Unit, [] { return static_cast<CBaseObject*>(new CRecordingClientHalf); });
        c.Set(HalfKind::Torch, [] { return static_cast<CBaseObject*>(new CTestTorchHalf); });
        // Created last, when the managers it asks this world for exist and the half factories are
        // filled in.
        objects.Create(this);
    }
    ~CUnitTestWorld() override
    {
        // The objects go first, while the halves, figures and items they may still refer to exist.
        // Keep this the reverse of the dependencies when adding a manager.
        objects.DestroyAll();
        serverHalves.DestroyAll();
        clientHalves.DestroyAll();
        figures.DestroyAll();
        items.DestroyAll();
    }

    // CManagerOwner and CObjectWorld.
    CWorld* GetWorld() override { return nullptr; }
    CFigureManager* GetFigureManager() override { return &figures; }
    CBaseManager* GetMapObjectManager() override { return &objects; }
    CLinkResource* BuildLinkResource(const char* model, const std::vector<std::string>* parts,
                                     const float* morph) override
    {
        // The leading :: picks the free function; without it the name would resolve to this
        // method.
        return ::BuildLinkResource(figures, model, parts, morph);
    }
    float GetHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject* object, const CVector& position) override
    {
        // Only a client world applies the move, by writing the position directly. In a server
        // world the call has no effect here.
        if (!isServer)
            object->m_LocalPosition = position;
    }
    // The update counter and GetCurrentTick share the one tick member. Nothing in this class
    // advances it, so tests set the time by hand.
    int32_t GetUpdateCounter() override { return tick; }

    // CUnitWorld.
    CMotionTarget* FindMotionTarget(int32_t key) override { return AsUnit(objects.FindInstant(key)); }
    // Answers from reportsServer, not isServer, so a test can change the answer while the world
    // keeps its original halves.
    bool IsServerWorld() const override { return reportsServer; }
    int32_t GetCurrentTick() override { return tick; }
    // Differs from the ground height of 0 returned by GetHeight, so results based on one can be
    // told from those based on the other.
    float GetFlightBaseHeight(float, float) override { return 5.0f; }
    CUnitItemManager* GetItemManager() override { return &items; }
    CUnitOwner* GetLocalPlayer() override { return localPlayer; }
    bool LinksEveryUnit() override { return linksEveryUnit; }
    CUnitOwner* FindPlayer(int32_t id) override
    {
        // The first player with the id wins and an unknown id gives null. localPlayer is not
        // searched unless it was also put into players.
        for (CTestPlayer* player : players)
            if (player->id == id)
                return player;
        return nullptr;
    }
    float GetNightFactor() override { return 0.0f; }
    void AddSightCircle(const CVector&, float) override {}
    bool IsFreeForMovement(const CVector&, int) override { return true; }

    // CMapObjectWorld.
    CBaseManager* GetAnimationManager() override { return &figures; }
    CMapObjectUnitFactory* GetUnitFactory() override { return &::GetUnitFactory(); }
    CBaseManager* GetSpecificManager() override
    {
        // The two managers have different types, so one branch is cast to the common base for the
        // conditional to compile; the other then converts by itself.
        return isServer ? static_cast<CBaseManager*>(&serverHalves) : &clientHalves;
    }
    std::string GetResourcesPath() override { return resourcesPath; }

    // A held unit of the kind.
    CUnit* CreateUnit(int32_t kind = 51, int32_t key = -1)
    {
        CUnit* unit = AsUnit(objects.RegisterInstant(kind, key));
        // The added reference is the caller's hold on the unit. If the registered object is not a
        // unit, the result is null and no reference is taken.
        if (unit != nullptr)
            unit->AddRef();
        return unit;
    }

    // Chooses the half manager and the behaviour of MoveObject. It must stay declared before
    // reportsServer, whose initial value is read from it, because members are initialised in
    // declaration order.
    bool isServer;
    // What the world answers when asked whether it is the server world.
    bool reportsServer = isServer;
    std::string resourcesPath;
    int32_t tick = 0;
    CFigureManager figures;
    CTestItemManager items;
    CServerSpecificManager serverHalves;
    CClientSpecificManager clientHalves;
    CMapObjectManager objects;
    // Plain pointers to players that the test owns. They have to stay valid for as long as units
    // may look their owner up.
    std::vector<CTestPlayer*> players;
    CTestPlayer* localPlayer = nullptr;
    bool linksEveryUnit = false;
};

inline CUnitServer* ServerUnitHalf(CUnit* unit)
{
    // Gives null when the half is of another class, as in a client world. The unit itself must not
    // be null.
    return dynamic_cast<CUnitServer*>(unit->GetHalf());
}

// The client counterpart of ServerUnitHalf: null in a server world, where the half is a
// CUnitServer.
inline CRecordingClientHalf* ClientUnitHalf(CUnit* unit)
{
    return dynamic_cast<CRecordingClientHalf*>(unit->GetHalf());
}

// Feeds a prepared update block to the object as if it had arrived in a stream, and returns what
// ReadUpdate returns.
inline int ReadBlock(CMapObject* object, int baseline, const Bytes& block)
{
    CMemoryStream stream;
    // An empty vector may have a null data pointer, so the write is skipped and ReadUpdate sees an
    // empty stream.
    if (!block.empty())
        stream.Write(block.data(), static_cast<int>(block.size()));
    // Writing leaves the position at the end of the block; without going back to the start there
    // would be nothing to read.
    stream.Seek(0);
    return object->ReadUpdate(baseline, stream);
}

} // namespace unit_fixtures
