/*
 * Steers a missile towards its target's aim point, one tick at a time. Segment has Steer set the
 * velocity, adds it to the position and, outside the server's world, lets the subclass redraw
 * through ClientTick. TakeFlight is the receiving side: it stores the flight fields once a
 * subclass has read its channel.
 */
#include "world/effects/EffectArrowBase.h"

#include <algorithm>
#include <cmath>

#include "world/units/Unit.h"

CVector GetMissileAimPoint(CMapObject& object)
{
    CVector aim = object.m_LocalPosition;
    aim.z += object.modelOffset.z + 0.5f * (object.boxHigh.z - object.boxLow.z);
    return aim;
}

void CEffectArrowBase::Reset()
{
    CEffect::Reset();
    stopped = 0;
    targetKey = -1;
    fromHand = 0;
    shooterKey = -1;
}

void CEffectArrowBase::SetTarget(int32_t key)
{
    targetKey = key;
    stopped = 0;
}

int CEffectArrowBase::Steer()
{
    CEffectWorld* world = GetEffectWorld();
    CMapObject* target = world != nullptr && targetKey != -1 ? world->GetObject(targetKey) : nullptr;
    if (target == nullptr) {
        velocity = {};
        UpdateMoving();
        stopped = 1;
        return 0;
    }
    CVector aim = GetMissileAimPoint(*target);
    CVector v{aim.x - m_LocalPosition.x, aim.y - m_LocalPosition.y, aim.z - m_LocalPosition.z};
    float speed = GetSpeed();
    float level = std::sqrt(v.x * v.x + v.y * v.y);
    int result = 1;
    // The step limits level distance only: at speed 2/3 an offset of (3, 4, 1) is scaled by 2/15
    // to about (0.4, 0.53, 0.13). A nearer target keeps the whole offset, which also keeps a level
    // distance of 0 out of the division.
    if (level < speed) {
        stopped = 1;
        result = 0;
    } else {
        CVector::Scaled(v, v, speed / level);
    }
    velocity = v;
    if (!world->IsServer()) {
        // Missiles lift off the ground on the clients, whose ground is the drawn one.
        float h = world->GetSurfaceHeight(m_LocalPosition.x, m_LocalPosition.y);
        if (m_LocalPosition.z < h + 1.0f) {
            // Closes half of a gap up to 1 and all but 0.5 of a larger one: 0.4 gives 0.2, 3 gives
            // 2.5.
            float d = h + 1.0f - m_LocalPosition.z;
            velocity.z = d - 0.5f * std::min(d, 1.0f);
        }
    }
    UpdateMoving();
    return result;
}

int CEffectArrowBase::Segment()
{
    // The hand start holds only until the first tick; later channel writes send 0, so readers keep
    // the position sent.
    fromHand = 0;
    int result = Steer();
    CVector::Accumulate(m_LocalPosition, velocity);
    if (!InServerWorld())
        ClientTick();
    return result;
}

void CEffectArrowBase::TakeFlight(int32_t target, int32_t shooter, const CVector& position,
                                  const CVector& newVelocity, uint8_t hand)
{
    targetKey = target;
    shooterKey = shooter;
    StoreVelocity(newVelocity);
    fromHand = hand;
    m_LocalPosition = position;
    CEffectWorld* world = GetEffectWorld();
    if (fromHand == 0 || world == nullptr || world->IsServer() || shooterKey == -1)
        return;
    if (auto* unit = dynamic_cast<CUnit*>(world->GetObject(shooterKey)))
        m_LocalPosition = world->GetHandPosition(*unit);
}
