// What the client halves of world objects need of the client world: its sound, particle, texture
// and material managers, its light list with the terrain that lights the ground, and the hit-point
// display. The client world implements it; the server world has no client halves and answers null
// to CObjectWorld::AsClientObjectWorld.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "render/RenderTypes.h"

class CFigureResources;
class CLight;
class CMapObject;
class IParticleCarrier;
class CMaterialManager;
class CParticleManager;
class CSoundManager;
class CTextureManager;

class IClientObjectWorld {
public:
    virtual ~IClientObjectWorld() = default;
    // Any of these may be null while the world is being built or torn down; the halves then skip
    // what would have used it.
    virtual CSoundManager* GetSoundManager() = 0;
    virtual CParticleManager* GetParticleManager() = 0;
    virtual CTextureManager* GetTextureManager() = 0;
    virtual CMaterialManager* GetMaterialManager() = 0;
    // The mesh cache of the world's models, whose shared meshes the objects' figures draw through.
    virtual CFigureResources* GetFigureResources() = 0;
    // A new point light taken from the world's light list (counted for the caller), or null.
    virtual CLight* CreatePointLight() = 0;
    // The terrain lights the ground with the lights added to it.
    virtual void AddLight(CLight* light) = 0;
    virtual void RemoveLight(CLight* light) = 0;
    virtual void MoveLight(CLight* light, const CVector& delta) = 0;
    // The quest-light set of the light list: the keys of the lights that mark quest objects.
    virtual void AddQuestLight(int32_t key) = 0;
    virtual void RemoveQuestLight(int32_t key) = 0;
    virtual void ShowHitPoints(int32_t key, int a, int b) = 0;
    // Both worlds run in one process: a unit speaking on the client is marked on the server world's
    // unit of the same key (state bit 0x800000), which the server's rules read.
    virtual void MarkSpeaking(int32_t key, bool speaking) = 0;
    // The equipment position (0..6) that the armour item of the id is worn in, -1 for an id whose
    // armour record is missing; and whether that armour lets wounds show through.
    virtual int GetArmourPosition(int32_t itemId) = 0;
    virtual bool ArmourShowsWounds(int32_t itemId) = 0;
    // What a unit wears of an item: the armour model number of an armour id (-1 without a record),
    // the weapon type of a weapon id (-1 without one) and the figure parts of a weapon id.
    virtual int GetArmourModel(int32_t itemId) = 0;
    virtual int GetWeaponType(int32_t itemId) = 0;
    // The values of a weapon id that the unit's attack information reads; false for an id without
    // a weapon record.
    struct SWeaponValues {
        int32_t type = 0;
        int32_t damageKind = 0;
        float speed = 0.0f;
        float minDamage = 0.0f;
        float maxDamage = 0.0f;
        float firstStat = 0.0f;
        float secondStat = 0.0f;
        uint8_t meleeBonus = 0;
        uint8_t rangedBonus = 0;
    };
    virtual bool GetWeaponValues(int32_t itemId, SWeaponValues& out) = 0;
    virtual std::vector<std::string> GetWeaponParts(int32_t itemId) = 0;
    // The name of the material an item is made of (the id's low half indexes the material table);
    // empty for an id without a material record. A struck body part sounds by it.
    virtual std::string GetMaterialName(int32_t itemId) = 0;
    // A unit of kind 50 wears skins composed from what it carries: the body skin ("mo<key>p", the
    // prototype's skin under the armour of positions 1 to 6), composed when upper is set, and the
    // second skin ("mo<key>s", the shield of position 0 and the weapon in hand), composed always.
    // Each goes to the unit's 3D half, its picture read again when it was composed anew. Answers
    // how many skins were composed (0 for a unit of another kind).
    virtual int ComposeUnitSkins(CMapObject& unit, const int32_t equipment[7], const int32_t weapons[4],
                                 int32_t currentWeapon, bool upper) = 0;
    // The point lights of the light list that reach a point: every light that is switched on (no
    // flag 0x80), is not the excluded one, and whose range plus 10 is at least its distance.
    virtual void CollectLights(const CVector& at, const CLight* excluded, std::vector<CLight*>& out) = 0;
    // How much of an object at the point shows: 255 inside the playable area, falling to 0 across
    // the border band of the zone.
    virtual int GetEdgeFade(const CVector& point) = 0;
    // What shadows are cast by: the scene's global light direction (the sun's) and every light of
    // the light list.
    virtual void GetShadowLights(CVector& global, std::vector<CLight*>& lights) = 0;
    // Lays a decal on what lies under its rectangle: the ground (unless the origin lies on a bridge
    // deck and test-bridges is set) and, with add-bridges, the bridges' figures, clipped to the
    // rectangle along the direction into the decal's arrays (vertices in blocks of four, one (s, t)
    // per vertex, 16-bit triangle indices). The corners are a 3 x 4 matrix of four points as columns.
    virtual void ProjectDecal(const CVector& direction, const CVector& origin, float size, const float corners[3][4],
                              std::vector<CPositionBlock>& vertices, std::vector<CTexCoord>& texCoords,
                              std::vector<uint16_t>& indices, bool testBridges, bool addBridges) = 0;
    // The ground with the bridge decks over it: the highest deck over the point when it is above
    // the terrain, else the terrain's height.
    virtual float GetHeightWithBridges(float x, float y) = 0;
    // The object as a carrier of particle systems, or null when it can carry none.
    virtual IParticleCarrier* GetParticleCarrier(CMapObject* object) = 0;

    // What a unit's animation events ask: the camera shakes at a point (length, amplitude, decay);
    // the AI tile type of the ground at a point (its step sounds), -1 where the zone has no map;
    // and the local player's view state (3 while a dialogue holds the screen).
    virtual void ShakeCamera(const CVector& point, float length, float amplitude, float decay) = 0;
    virtual int GetTileType(const CVector& point) = 0;
    virtual int32_t GetLocalPlayerState() = 0;

    // Prints on the ground, which the client world lays by the tile class under the point. A
    // footprint (variant: texture index and foot) answers the blood kind of a pool the foot stepped
    // into, or -1; the caller hands the kind back on its next steps while its feet stay bloody. The
    // prints of a unit the local side sees show at once; others wait until a hero notices them.
    virtual int32_t AddFootPrint(float x, float y, float halfSizeX, float halfSizeY, float angle, int32_t variant,
                                 float noticeDistance, bool seenByLocalSide, int32_t bloodKind) = 0;
    // A pool spreading from the size to the end size; variant: splat and blood kind (high half).
    virtual void AddBloodPrint(const CVector& at, float size, float endSize, int32_t variant) = 0;
    // Hidden footprints near the point show (a hero noticed them).
    virtual void RevealFootPrints(const CVector& point, float rangeFactor) = 0;
};
