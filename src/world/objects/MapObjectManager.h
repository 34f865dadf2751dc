// The object factory of one world: creates, registers, recycles and finds every world object by key,
// builds the class that belongs to an object kind, and at every registration gives the object a
// fresh animation system and its halves, made by kind through the world's half manager (the client's
// in a client world, the server's in the server world). It opens the game database archive, answers
// the animation-database lookups of models, and applies unit prototypes from the units database to
// new objects: hit points, protections, parameters, shape, equipment and spells.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/resources/ResourceManager.h"
#include "core/base/StringHelpers.h"

class CMapObject;
class CUnit;
class CUnitParams;
struct CDefenceRecord;
struct CUnitPrototype;

// Object kinds (type numbers of the map-object manager).
enum class ObjectKind : int32_t {
    Human = 50,
    Unit = 51,
    Monster = 52,
    Tree = 53,
    Building = 54,
    Stone = 55,
    Stuff = 56,
    FakeUnit = 57,
    Torch = 58,
    MagicTrap = 59,
    Lever = 60,
    AnimationSystem = 12301,
    Trap = 12304,
};

constexpr int32_t TypeNumber(ObjectKind kind)
{
    return static_cast<int32_t>(kind);
}

// Kinds that carry a unit half.
bool IsUnitKind(int32_t kind);

// The units live in a library above the map objects: the factory builds them, and does the part of
// the prototype step that only a unit has, through this part that the units library implements and
// the world hands over.
class CMapObjectUnitFactory {
public:
    virtual ~CMapObjectUnitFactory() = default;
    // A new object of a unit kind (human, unit, monster, fake unit); null for any other kind.
    virtual CBaseObject* CreateUnit(ObjectKind kind) = 0;
    // Gives a unit the parameter record; false, changing nothing, when the object is no unit.
    virtual bool SetUnitParams(CMapObject* object, const CUnitParams& params) = 0;
    // Gives a unit its prototype's defence and parameter records, model offset, shape and the
    // prototype itself; false, changing nothing, when the object is no unit.
    virtual bool ApplyUnitPrototype(CMapObject* object, const CUnitPrototype& prototype,
                                    const CDefenceRecord& defence, const CUnitParams& params) = 0;
    // Arms the unit with the named prototype's armour and weapons (humans only) and spells, made by
    // its world's item manager; 0, with an error, for an unknown prototype or at the first that
    // can't be made.
    virtual int EquipFromPrototype(CUnit* unit, const char* name) = 0;
};

// What the factory needs of its world besides CObjectWorld.
class CMapObjectWorld {
public:
    virtual ~CMapObjectWorld() = default;
    // The units of the world; null in a world that holds no units.
    virtual CMapObjectUnitFactory* GetUnitFactory() = 0;
    // The figure manager, which registers the animation systems (kind 12301).
    virtual CBaseManager* GetAnimationManager() = 0;
    // The world's half manager.
    virtual CBaseManager* GetSpecificManager() = 0;
    // The world's copy of the resources path setting, taken when the world was created.
    virtual std::string GetResourcesPath() = 0;
};

class CMapObjectManager : public CResourceManager {
public:
    // Opens "database.res" in the world's resources path; 0 when the base manager fails.
    int Init() override;
    const char* GetClassName() const override { return "CMapObjectManager"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectManager; }
    const char* GetTableName() const override { return "map objects"; }
    // The class of the object kind; null for a kind the factory does not build.
    CBaseObject* CreateInstance(int32_t kind) override;
    // Registers as the base manager does, then attaches an animation system from the figure manager
    // and the halves of the kind (3D, map object, then unit or torch) from the world's half manager.
    CBaseObject* RegisterInstant(int32_t kind, int32_t key) override;

    // The name of the first entry of the model's animation database whose selector answers the
    // requested one; none when the model has no database or no entry answers.
    std::optional<std::string> FindAnimation(const char* model, uint32_t selector);
    // The first entry of that name, ignoring case; null when none.
    const uint8_t* FindAnimationEntry(const char* model, const char* name);

    // Prototypes (MapObjectPrototypes.cpp).
    int FillDefaultParameters(CDefenceRecord& defence, CUnitParams* params);
    int ApplyDefaultParameters(CMapObject* object);
    // 0 when no defence record is given.
    int GetPrototypeDefence(CDefenceRecord* defence, CUnitParams* params, const char* name);
    int ApplyPrototype(CMapObject* object, const char* name);
    // Needs no manager: parties fill the parameters of their new heroes with it.
    static int FillHeroParameters(CUnitParams& params, const char* name);
    int EquipFromPrototype(CUnit* unit, const char* name);
    int GetPrototypeItems(const char* name, CStringArray& armours, std::string& weapon1, std::string& weapon2,
                          CStringArray& spells);

private:
    const void* GetAnimationDatabase(const char* model, int& size);
    // The unit factory of the owning world; null without one.
    CMapObjectUnitFactory* GetUnitFactory();
};

// The object kind that the named prototype's base record gives; 51 for an unknown prototype.
int32_t GetUnitKind(const char* name);
