// The common base of the two missiles: it steers towards its target object every tick and stops on
// arrival or when the target is gone.
#pragma once
#include "world/effects/Effect.h"

class CMapObject;

// Where missiles aim at an object: its position raised by its model's vertical offset and half its
// height.
CVector GetMissileAimPoint(CMapObject& object);

class CEffectArrowBase : public CEffect {
public:
    static constexpr int32_t kShooterVersion = 67;

    void Reset() override;
    int Segment() override;
    // The client's step of the missile's presentation after it moved.
    virtual void ClientTick() = 0;
    // Horizontal distance flown per tick.
    virtual float GetSpeed() const { return 2.0f / 3.0f; }

    // Aims at the object; does not mark the effect changed (creators call it before adding it).
    void SetTarget(int32_t key);
    // 1 while flying, 0 on arrival (the missile lands on the aim point this tick) or loss.
    int Steer();

    int32_t stopped = 0;
    int32_t targetKey = -1;
    uint8_t fromHand = 0;
    int32_t shooterKey = -1;

protected:
    // Takes the flight fields that both missiles' channels carry; on the client a missile that
    // starts from the hand takes the shooter's hand position instead of the position read.
    void TakeFlight(int32_t target, int32_t shooter, const CVector& position, const CVector& newVelocity,
                    uint8_t hand);
};
