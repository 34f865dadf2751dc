/*
 * Flies a client figure through three states: towards an object, around it, and off to a distant
 * point. Start makes the figure and its trail and sets the first state; Update picks a goal for
 * the current state and moves the figure a limited step towards it. m_LocalPosition is not where
 * the creature is but the point it leaves for; its place is the figure's own position. The last
 * state ends by calling Reset, and Start must run again to bring the creature back.
 */
#include "world/effects/EffectMoshka.h"

#include <algorithm>
#include <cmath>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "models/animation/AnimationSystem2.h"
#include "world/objects/AnimationDatabase.h"
#include "world/effects/EffectPresentation.h"
#include "world/objects/MapObject.h"

void CEffectMoshka::Reset()
{
    CEffect::Reset();
    IEffectClientWorld* client = GetEffectClient();
    // Figure and trail are taken out of the world while their pointers are still held; the
    // references go after that.
    if (figure != nullptr && client != nullptr)
        client->RemoveClientFigure(*figure);
    if (trail != nullptr)
        trail->Detach();
    ReleaseEffectRef(figure);
    ReleaseEffectRef(trail);
    lastTime = 0.0f;
    objectKey = -1;
    failedProbes = 0;
}

CVector CEffectMoshka::FindViewPoint(const CVector& from)
{
    IEffectClientWorld* client = GetEffectClient();
    const CVector eye{from.x, from.y, from.z + 1.5f};
    float r = 50.0f;
    float h = 30.0f;
    CVector first = from;
    for (int attempt = 0; attempt < kMostSightTries; ++attempt) {
        // Failed tries move the point in by 5, but no nearer than 4, and up by 3: 50 out and 30
        // up, then 45 and 33, ending at 4 and 75 on the sixteenth. Without a client or an AI map
        // no sight test passes, and the first point is returned.
        const float reach = std::max(r, 4.0f);
        const float angle = static_cast<float>(GetIsaacRandom().Next() * 6.28 / 4294967296.0);
        const CVector candidate{from.x + reach * std::cos(angle), from.y + reach * std::sin(angle), from.z + h};
        if (attempt == 0)
            first = candidate;
        if (client != nullptr && client->GetSightVisibility(eye, candidate) > 0.5f)
            return candidate;
        h += 3.0f;
        r = reach - 5.0f;
    }
    return first;
}

void CEffectMoshka::Start(int32_t key)
{
    objectKey = key;
    CEffectWorld* world = GetEffectWorld();
    IEffectClientWorld* client = GetEffectClient();
    CMapObject* object = world != nullptr ? world->GetObject(key) : nullptr;
    if (object == nullptr || client == nullptr)
        return;
    figure = client->CreateClientFigure(kModel, kTexture, FindViewPoint(object->m_LocalPosition));
    if (figure == nullptr)
        return;
    // The model's first animation (its wing beat) plays for as long as it flies.
    CAnimationSystem2* animation = figure->GetAnimationSystem();
    const uint8_t* entry = figure->GetAnimationEntry(0);
    const CAnimationDatabase* database = entry != nullptr ? figure->GetAnimationDatabase() : nullptr;
    if (animation != nullptr && database != nullptr) {
        animation->ClearQueue();
        animation->SetAnimation(database->GetRecordOf(entry));
    }
    if (CParticleManager* particles = client->GetEffectParticles()) {
        trail = particles->CreateParticle(kTrailType);
        if (trail != nullptr) {
            trail->AddRef();
            trail->Scale(0.5f);
            trail->AttachTo(client->FindParticleCarrier(figure->GetKey()));
        }
    }
    state = kApproach;
    timer = 200.0f;
    failedProbes = 0;
}

int CEffectMoshka::Segment()
{
    // The tick moves it by whole ticks; the frames move it in between (the client's object pass).
    CEffectWorld* world = GetEffectWorld();
    if (world != nullptr && GetEffectClient() != nullptr)
        Update(static_cast<float>(world->GetWorldTick()));
    return 1;
}

void CEffectMoshka::Update(float time)
{
    CEffectWorld* world = GetEffectWorld();
    IEffectClientWorld* client = GetEffectClient();
    CMapObject* object = world != nullptr && figure != nullptr ? world->GetObject(objectKey) : nullptr;
    if (object == nullptr || client == nullptr)
        return;
    // After Reset lastTime is 0, so a first call at tick 9000 would count 9000 ticks; the limit
    // makes it 5. A time behind the last one counts as 0.
    const float dt = std::clamp(time - lastTime, 0.0f, 5.0f);
    lastTime = time;
    timer -= dt;
    const CVector p = object->m_LocalPosition;
    const CVector f = figure->m_LocalPosition;
    CVector goal;
    switch (state) {
    case kApproach: {
        if (timer < 0.0f) {
            m_LocalPosition = FindViewPoint(p);
            state = kLeave;
            timer = 150.0f;
        }
        const float dx = p.x - f.x;
        const float dy = p.y - f.y;
        if (state == kApproach && dx * dx + dy * dy < 25.0f) {
            state = kCircle;
            timer = 100.0f;
            heightOffset = 30.0f;
            // atan2(-dx, dy) is the direction of the side point aimed at below. Taking off 0.2 *
            // time cancels the clock, so circling starts 1.5 radians behind that direction at
            // whatever tick, then turns 0.2 per tick, a full circle in about 31.
            angleOffset = std::atan2(-dx, dy) - 0.2f * time - 1.5f;
        }
        const float side = std::sqrt(dx * dx + dy * dy);
        const float s = side > 0.0f ? 1.5f / side : 0.0f;
        // The goal lies 1.5 to the side of the object, at right angles to the approach; with no
        // level distance left, s is 0 and the goal is straight above.
        goal = {p.x + dy * s, p.y - dx * s, p.z + 3.2f};
        if (state == kLeave)
            goal = m_LocalPosition;
        break;
    }
    case kCircle: {
        const float a = 0.2f * time + angleOffset;
        if (timer < 0.0f) {
            // Probed around the creature itself; each failure looks a little higher.
            const float turn = 1.5707964f + a;
            const CVector probe{f.x + 50.0f * std::cos(turn), f.y + 50.0f * std::sin(turn), f.z + heightOffset};
            // The timer stays negative, so failed probes repeat on later updates, along a tangent
            // that turns with the circle. The sixteenth failure is accepted, at 37.5 above the
            // figure after 15 raises of 0.5.
            if (client->GetSightVisibility(f, probe) > 0.5f || ++failedProbes >= kMostSightTries) {
                m_LocalPosition = probe;
                state = kLeave;
                timer = 150.0f;
            } else {
                heightOffset += 0.5f;
            }
        }
        goal = state == kLeave ? m_LocalPosition : CVector{p.x + 1.5f * std::cos(a), p.y + 1.5f * std::sin(a), p.z + 3.2f};
        break;
    }
    default:
        // A step that is not shortened can land exactly on the point; the timer ends flights that
        // do not, for example when the ground clearance below holds the goal higher. The return
        // matters because the rest of the step uses the figure that Reset gives up.
        if (timer < 0.0f || (f.x == m_LocalPosition.x && f.y == m_LocalPosition.y && f.z == m_LocalPosition.z)) {
            Reset();
            return;
        }
        goal = m_LocalPosition;
        break;
    }
    goal.z = std::max(goal.z, world->GetSurfaceHeight(goal.x, goal.y) + 0.5f);
    CVector v{goal.x - f.x, goal.y - f.y, goal.z - f.z};
    const float length = v.Length();
    if (length != 0.0f) {
        const CVector away{f.x - p.x, f.y - p.y, f.z - p.z};
        // The speed grows with the square root of the distance to the object: 0.45 per tick at 25,
        // 0.6 at 100.
        const float step = (std::sqrt(away.Length()) * 0.03f + 0.3f) * dt;
        if (step < length)
            v = {v.x * step / length, v.y * step / length, v.z * step / length};
        client->MoveClientFigure(*figure, {f.x + v.x, f.y + v.y, f.z + v.z}, v);
    }
    if (CAnimationSystem2* animation = figure->GetAnimationSystem())
        animation->AdvanceTime(dt);
}
