// The order record of a server unit, shared by the player protocol, the brain and the scripts.
// Every issuing operation writes only the next order; the order step moves it into the current slot.
#pragma once
#include <cstdint>

#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"

enum class OrderType : int32_t {
    Stop = 0,
    Move = 1,
    Turn = 2,
    Attack = 3,
    UseAt = 4,
    Use = 5,
    Interact = 6,
    Animation = 7,
    LoopedAnimation = 8,
    None = 9,
    UseSelf = 10,
    Posture4 = 11,
};

struct CUnitOrder {
    // The point's z of a move that wants no route preview.
    static constexpr float kNoPreview = -1313.0f;
    // The interaction kind of looting a dead unit.
    static constexpr int32_t kLootKind = 101013;

    OrderType type = OrderType::None;
    int32_t param = 0;
    CInstanceRef<CMapObject> target;
    float point[3] = {};
    uint8_t useSpot = 0;
    // Move: route preview pending; turn: its parameter; named animation: the entry's index.
    int32_t word = 0;
    uint8_t run = 0;

    // Type 9, the target released, the flag, word and run flag zero.
    void Clear()
    {
        type = OrderType::None;
        target.Reset();
        useSpot = 0;
        word = 0;
        run = 0;
    }
    bool IsAction() const { return type >= OrderType::Attack && type <= OrderType::Interact; }
    bool IsNamedAnimation() const { return type == OrderType::Animation || type == OrderType::LoopedAnimation; }
};
