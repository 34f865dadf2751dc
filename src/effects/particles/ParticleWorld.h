// What a particle system needs of the world around it. The particle code sits below the client world
// and the world objects, so both answer through these two small interfaces: the client world, which
// owns the particle manager, and every object that can carry a particle system.
#pragma once
#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/RenderTypes.h"

class CIsaacRandom;
class CParticle;
class CPlacedObject;
class ITextureSource;

// The client world as its particle systems see it.
class IParticleWorld {
public:
    virtual ~IParticleWorld() = default;
    // The wind of the weather: direction (x, y, z) and strength; copied into every system each tick.
    virtual void GetWind(float wind[4]) = 0;
    // The colour of the renderer's sun light, components 0 to 1: the whirlwind takes its tint from it.
    virtual CVector GetSunColour() = 0;
    // The part of the next client tick that has elapsed when a frame is drawn (may lie outside 0..1).
    virtual float GetTickFraction() = 0;
    // The game's one random generator; every random number of the particle code comes from it.
    virtual CIsaacRandom& GetRandom() = 0;
    // Starts a shake of the game camera at the point (length in seconds, amplitude, decay).
    virtual void AddCameraShake(const CVector& point, float length, float amplitude, float decay) = 0;
    // The camera's orientation; the particle layer is drawn back to front along its Z axis.
    virtual CQuaternion GetCameraOrientation() = 0;
    // Where the camera stands: the glows of bolts face it.
    virtual CVector GetCameraPosition() = 0;
    // The texture manager that particle textures are requested from.
    virtual ITextureSource& GetTextureSource() = 0;
    // Ground height plus water depth at the point: where ground-hugging particles settle.
    virtual float SampleHeight(float x, float y) = 0;
    // The larger of the height and that of every bridge deck over the point's x, y.
    virtual float GetBridgeHeight(const CVector& point, float height) = 0;
    // The highest deck above height 0 over x, y: its normal and height; (0, 0, 1) and 0 without one.
    virtual void GetDeckAt(float x, float y, CVector& normal, float& height) = 0;
    // The client world's tick counter: order markers show where a unit will be at later ticks.
    virtual int32_t GetClientTick() = 0;
};

// An object that can carry particle systems: units, buildings, any object with a model.
class IParticleCarrier {
public:
    virtual ~IParticleCarrier() = default;
    // The carrier as an instance: its state word (bit 0 set when it was removed from the world), its
    // class id (units answer 80 and are asked for body parts) and its world position.
    virtual CPlacedObject& GetCarrierObject() = 0;
    // Brings the bounds of the figure parts up to date.
    virtual void UpdateCarrierBounds() = 0;
    // The test volume of the model: flags (bit 0 radius valid), centre offset from the position,
    // radius and the corner offsets from the centre.
    virtual CBoundingVolume GetCarrierVolume() = 0;
    // The world position of the first figure part whose name begins with the prefix; false when the
    // model has none.
    virtual bool FindCarrierPartPoint(const char* prefix, CVector& point) = 0;
    // Where a unit holds what it carries in its hand (asked of units only).
    virtual CVector GetCarrierHandPosition() = 0;
    // The unit's own radius, which casting glows size themselves by (asked of units only).
    virtual float GetCarrierUnitRadius() = 0;
    // Links the system into the attachment list, which keeps one count on it.
    virtual void AttachParticle(CParticle& system) = 0;
    // Unlinks it and lets go of that count. The system has already left the carrier when it asks;
    // a carrier that drops a system on its own calls the system's AttachTo (null) first.
    virtual void DetachParticle(CParticle& system) = 0;
    // The object's bounding radius as its 3D half keeps it (not the test volume): auras size to it.
    virtual float GetCarrierRadius() = 0;
    // The object's dead test: a unit's dead flag; false for objects that cannot die.
    virtual bool IsCarrierDead() = 0;
    // A unit's present movement mode (0 to 3; 3 is running); 0 for any other object.
    virtual int32_t GetCarrierMovementMode() = 0;
    // Where the object is at the client tick: a walking unit's point of its path at that tick, a dead
    // unit's body; otherwise its present position.
    virtual CVector GetCarrierPositionAt(int32_t tick) = 0;
};
