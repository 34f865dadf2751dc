// Worlds for the static objects: the unit tests' worlds with a real object factory, plus an AI map,
// spells, a zone script and client-world lists that record what they are asked.
#pragma once
#include <string>
#include <vector>

#include "world/objects/statics/LeverObject.h"
#include "world/objects/statics/MagicTrapObject.h"
#include "world/objects/statics/StaticObjectServices.h"
#include "world/objects/statics/TorchObject.h"
#include "world/objects/statics/TorchObjectSpecific.h"
#include "world/objects/statics/TrapObject.h"
#include "world/units/UnitFixtures.h"

namespace static_fixtures {

using namespace unit_fixtures;

// The AI map: answers radius queries from the objects it was given and writes every change into a log.
class CRecordingAIMap : public CAIMapServices {
public:
    // Clears the caller's list first, so hits from an earlier query never linger. Distance is
    // measured in plan and height plays no part; a unit exactly on the radius counts as found.
    void FindUnitsInRadius(const CVector& point, float radius, std::vector<CMapObject*>& found) override
    {
        found.clear();
        for (CMapObject* unit : units) {
            float dx = unit->m_LocalPosition.x - point.x;
            float dy = unit->m_LocalPosition.y - point.y;
            if (dx * dx + dy * dy <= radius * radius)
                found.push_back(unit);
        }
    }
    // Insert and Remove only log the call with the object's key and leave the list of units alone,
    // so a test can compare the exact order of map changes as strings.
    void Insert(CMapObject* object) override { log.push_back("insert " + std::to_string(object->GetKey())); }
    void Remove(CMapObject* object) override { log.push_back("remove " + std::to_string(object->GetKey())); }
    // Besides logging, this writes the new position into the object at once, so a test can read
    // from the unit itself where it was put.
    bool Move(CMapObject* object, const CVector& position) override
    {
        log.push_back("move " + std::to_string(object->GetKey()));
        object->m_LocalPosition = position;
        return true;
    }
    void BeginUpdate() override { log.push_back("begin"); }
    void EndUpdate() override { log.push_back("end"); }
    void SetStampingFlag(uint8_t flag) override { log.push_back("stamp " + std::to_string(flag)); }
    // The answer is the same for every object. A test sets the field to false to make the units
    // near a lever count as boxed in.
    bool HasFreeNeighbour(CMapObject*) override { return freeNeighbour; }
    CVector FindNearestFreePoint(CMapObject*, const CVector&) override { return freePoint; }

    std::vector<CMapObject*> units;
    std::vector<std::string> log;
    bool freeNeighbour = true;
    // Lies far from the coordinates the tests place units at, so an x of 50 can only come from a
    // move to this point.
    CVector freePoint{50, 50, 0};
};

class CTestSpell : public CBaseObject, public CObjectSpell {
public:
    CBaseObject& GetSpellObject() override { return *this; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CTestSpell"; }
    ClassId GetClassId() const override { return ClassId::CSpell; }
    // Reports the plain field, which CreateSpell fills in after the spell is made; until then the
    // word is 0.
    uint32_t GetFlagWord() const override { return flagWord; }

    std::string name;
    uint32_t flagWord = 0;
};

struct CCast {
    CVector source;
    CMapObject* target;
    CVector aim;
};

// The spell manager: knows "Fireball" (cast at points or units) and "Bolt" (at units only).
class CRecordingSpells : public CBaseManager, public CSpellServices {
public:
    // Ignores the type number and makes a CTestSpell whatever is asked for. The static_cast in
    // CreateSpell relies on this.
    CBaseObject* CreateInstance(int32_t) override { return new CTestSpell; }
    const char* GetClassName() const override { return "CRecordingSpells"; }
    ClassId GetClassId() const override { return ClassId::CSpellManager; }

    // A name outside the two known ones gives null and registers nothing, which is how a test gets
    // a trap without a spell.
    CObjectSpell* CreateSpell(const std::string& name) override
    {
        if (name != "Fireball" && name != "Bolt")
            return nullptr;
        auto* spell = static_cast<CTestSpell*>(RegisterInstant(1, -1));
        spell->AddRef();
        spell->name = name;
        // Bolt carries the flag that makes a trap ignore its target points and cast at units;
        // Fireball has no flag and may go to either.
        spell->flagWord = name == "Bolt" ? CObjectSpell::kAtUnitsOnly : 0;
        return spell;
    }
    // The spell interface is a second base beside CBaseObject, so the lookup needs a dynamic_cast
    // to cross over to it. A null from the lookup stays null.
    CObjectSpell* FindSpell(int32_t key) override { return dynamic_cast<CObjectSpell*>(FindInstant(key)); }
    void CastSpell(CObjectSpell*, CMapObject* caster, const CVector& source, CMapObject* target, const CVector& aim,
                   int) override
    {
        // Checked here, inside the fake, so that each cast in any test is held to the rule that a
        // trap casts without a caster.
        EXPECT_EQ(caster, nullptr);
        casts.push_back({source, target, aim});
    }

    std::vector<CCast> casts;
};

// A client torch half that records what it is told.
class CRecordingTorchHalf : public CTorchObjectSpecific {
public:
    void Ignite() override { calls.push_back("ignite"); }
    void Prewarm() override { calls.push_back("prewarm"); }
    std::vector<std::string> calls;
};

class CStaticTestWorld : public CUnitTestWorld, public CStaticObjectWorld {
public:
    // Both kinds of torch half are registered in either world. The server list makes the real half
    // and the client list the recording one, so a test can cast a client torch's half to
    // CRecordingTorchHalf and read its calls.
    CStaticTestWorld(bool server, const CTestInstallation& installation) : CUnitTestWorld(server, installation)
    {
        spells.Create(this);
        serverHalves.GetFactories().Set(HalfKind::Torch, &CTorchObjectSpecific::Make);
        clientHalves.GetFactories().Set(HalfKind::Torch,
                                        [] { return static_cast<CBaseObject*>(new CRecordingTorchHalf); });
    }
    // Runs while the map, the spell manager and the recording lists still exist, since members are
    // destroyed only after this body. Objects go before spells because magic traps refer to
    // theirs.
    ~CStaticTestWorld() override
    {
        objects.DestroyAll();
        spells.DestroyAll();
    }

    bool IsServer() const override { return isServer; }
    int32_t GetTick() override { return tick; }
    float SampleHeight(float, float) override { return sampledHeight; }
    CAIMapServices* GetAIMap() override { return &map; }
    CSpellServices* GetSpells() override { return &spells; }
    void RunZoneScript(const std::string& text, int flag) override
    {
        // Text and flag are joined with a bar, so one string comparison checks both.
        scripts.push_back(text + "|" + std::to_string(flag));
    }
    void ResetOrders(CMapObject* unit) override { resetOrders.push_back(unit); }
    void ActivateObject(CMapObject* object) override { activated.push_back(object); }
    void UnlinkObject(CMapObject* object) override { unlinked.push_back(object); }
    int PlaySound3D(const std::string& name, const CVector&, float inner, float outer) override
    {
        // The two radii are cut to whole numbers, which keeps the text free of decimals: 8 and 40
        // give "gate.wav|8|40".
        sounds.push_back(name + "|" + std::to_string(static_cast<int>(inner)) + "|" +
                         std::to_string(static_cast<int>(outer)));
        return 1;
    }

    template <class T>
    T* Make(ObjectKind kind, int32_t key = -1)
    {
        // If the object made is not a T, the cast gives null and the null is returned, so callers
        // can test for it.
        auto* object = dynamic_cast<T*>(objects.RegisterInstant(TypeNumber(kind), key));
        if (object != nullptr) {
            object->AddRef();
            object->WriteFullUpdate(); // the state that a first update is read against
        }
        return object;
    }
    // A unit of the side at the point, known to the AI map.
    CUnit* PlaceUnit(float x, float y, int32_t side = 0)
    {
        // The unit stays in the map's list for the rest of the test, so traps and levers made
        // later in the same world find it too.
        CUnit* unit = CreateUnit();
        unit->m_LocalPosition = {x, y, 0};
        unit->side = side;
        map.units.push_back(unit);
        return unit;
    }

    // A quarter has an exact float value, so tests may compare sums with it for equality, such as
    // 1 + 0.25 = 1.25.
    float sampledHeight = 0.25f;
    CRecordingAIMap map;
    CRecordingSpells spells;
    std::vector<std::string> scripts;
    std::vector<CMapObject*> resetOrders;
    std::vector<CMapObject*> activated;
    std::vector<CMapObject*> unlinked;
    std::vector<std::string> sounds;
};

} // namespace static_fixtures
