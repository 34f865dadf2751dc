// The world effects that scripts create and steer (point lights, particle sources, sound sources,
// lightnings) and the script areas, with the small part of the server world's effect manager that
// the script machine needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/ClassIds.h"
#include "core/objects/InstanceRef.h"

// What the machine asks of the server world's effects.
class CScriptEffects {
public:
    virtual ~CScriptEffects() = default;
    // Creates an effect of the class (sound 72, particle 74, point light 75, lightning 77) through
    // the effect manager with a new key and registers it with the world; null when it cannot.
    virtual CBaseObject* CreateEffect(ClassId classId) = 0;
    // Takes the effect with the key out of the world; nothing when absent.
    virtual void RemoveEffect(int32_t key) = 0;
    // Adds the offset to the effect's position and marks it changed for the next update.
    virtual void MoveEffect(CBaseObject* effect, const float offset[3]) = 0;
    // Places a sound effect and gives it its sound name and its two values.
    virtual void SetSound(CBaseObject* effect, const float position[3], const std::string& sound, int32_t value1,
                          int32_t value2) = 0;
    // The effect's position.
    virtual void GetPosition(CBaseObject* effect, float position[3]) = 0;
    // Places a point light and gives it its radius and colour (components 0 to 1).
    virtual void SetPointLight(CBaseObject* effect, const float position[3], float radius, const float colour[3]) = 0;
    // Places a particle effect of the particle type with the size.
    virtual void SetParticles(CBaseObject* effect, const float position[3], int32_t type, float size) = 0;
    // A particle effect's size; the effect is marked changed.
    virtual void SetParticleSize(CBaseObject* effect, float size) = 0;
    // The key of the object that carries the effect.
    virtual void SetCarrier(CBaseObject* effect, int32_t key) = 0;
    // A lightning's two end points and strength.
    virtual void SetLightning(CBaseObject* effect, const float start[3], const float end[3], float strength) = 0;
};

// Holds one counted effect; releasing it takes the effect out of the world first.
struct SScriptEffectRef {
    CInstanceRef<CBaseObject> effect;

    void Release(CScriptEffects* effects);
};

// A light or particle source that the script can move: each tick of its movement adds the velocity
// to the effect's position.
struct SScriptMovingEffect {
    SScriptEffectRef effect;
    int32_t id = 0;
    int32_t deleteAtEnd = 0; // remove the effect when its movement ends
    int32_t moving = 0;
    int32_t ticks = 0; // ticks of movement left
    float velocity[3] = {0.0f, 0.0f, 0.0f};
};

// One of the 256 point-light slots; free while it holds no effect.
struct SScriptPointLight : SScriptMovingEffect {};

struct SScriptParticleSource : SScriptMovingEffect {
    int32_t lifetime = -1; // ticks until removal; negative: no limit
};

struct SScriptFXSource {
    SScriptEffectRef effect;
    int32_t id = 0;
    std::string sound;
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t randomized = 0;
    float radius = 0.0f;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t counter = 0;
};

struct SScriptLightning {
    SScriptEffectRef effect;
    int32_t id = 0;
};

struct SScriptAreaShape {
    uint8_t kind = 0; // 1 rectangle, 0 circle
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Keyed shapes for IsInArea, tested in the order they were added.
struct SScriptArea {
    std::vector<SScriptAreaShape> shapes;
    int32_t key = 0;

    void AddRect(float x1, float y1, float x2, float y2);
    void AddRound(float x, float y, float radius);
    // A rectangle holds its edges; a circle does not hold the points on its edge.
    bool Contains(float x, float y) const;
};
