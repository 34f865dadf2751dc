// One body part of a unit's parameter record: its kind, hit points and three armour layers. The
// record is saved as a byte image, so these structs mirror it field for field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/rules/DamageKind.h"

// Hit locations: the six body parts in record order; 6 means the whole body.
enum class HitLocation : int32_t { Head = 0, Body = 1, LHand = 2, RHand = 3, LLeg = 4, RLeg = 5, WholeBody = 6 };
constexpr int kBodyPartCount = 6;
constexpr int kWholeBody = static_cast<int>(HitLocation::WholeBody);
constexpr int ToIndex(HitLocation location) { return static_cast<int>(location); }

enum HitLocationState : int32_t {
    HL_ABSENT = 0,
    HL_CRIPPLED = 1,
    HL_DEAD = 2,
    HL_INTACT = 3,
};

// The two kinds of part the rules test; a part is kind 4 after a reset.
enum BodyPartKind : int32_t {
    BODY_PART_ARM = 2,
    BODY_PART_LEG = 3,
    BODY_PART_RESET = 4,
};
constexpr int kBodyPartKindCount = 6;

enum ArmourLayerIndex : int {
    LAYER_NATURAL = 0,
    LAYER_INNER = 1,
    LAYER_OUTER = 2,
};
constexpr int kArmourLayerCount = 3;

struct CArmourLayer {
    int32_t itemMask;
    float protection[kDamageKindCount];
    float unused[kDamageKindCount]; // cleared with the layer; the rules never read it
    int32_t active;                 // takes part in damage at 2 or more
    int32_t reserved[2];

    bool IsActive() const { return active >= 2; }
};
static_assert(sizeof(CArmourLayer) == 72);

struct CBodyPart {
    int32_t kind;
    int32_t instantMask;
    CArmourLayer layers[kArmourLayerCount];
    int32_t state;
    float hitPoints;
    float maxHitPoints;
    float baseMax;
    float share;
};
static_assert(sizeof(CBodyPart) == 244);
static_assert(offsetof(CBodyPart, state) == 224);
static_assert(offsetof(CBodyPart, share) == 240);
