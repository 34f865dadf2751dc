// The feedback of a unit's order on the ground: a line of dots along the path the unit will walk
// and a ring of dots at its target, handed to the unit's half, which keeps the last order's pair.
// The marker systems tick while the game is paused, so an order given in a pause shows at once.
#include "client/WorldClient.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "runtime/Settings.h"
#include "world/objects/MapObjectManager.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

namespace {

// The path dots' colour choice by the order's kind (0 move, 1 attack, 2 the third kind).
float PathColourChoice(int32_t kind)
{
    switch (kind) {
    case 0: return 1.0f;
    case 2: return 2.0f;
    default: return 0.0f;
    }
}

} // namespace

void CWorldClient::OnOrderFeedback(int32_t kind, int32_t marker, float x, float y, int32_t unitKey, float value,
                                   const CRouteList& route)
{
    lastFeedback = {kind, unitKey, static_cast<int32_t>(route.size())};
    const bool showParticles = g_settings.showParticles != 0 && m_particleManager != nullptr;
    CParticle* path = nullptr;
    if (kind != 3 && showParticles) {
        // A temporary unit walks the route from this tick on; the path's dots are where it will be.
        CMapObject* walker = CreateClientOnlyObject(TypeNumber(ObjectKind::Human));
        auto* unit = dynamic_cast<CUnit*>(walker);
        CPathGoal* goal = unit != nullptr ? unit->GetPathGoal() : nullptr;
        if (goal != nullptr && !route.empty()) {
            goal->Reset();
            goal->type = PathGoalType::Route;
            goal->position[0] = route.front().x;
            goal->position[1] = route.front().y;
            goal->startTick = tick;
            goal->cells = route;
            goal->SetRoute(route.back().x, route.back().y);
            unit->m_LocalPosition = {route.front().x * 0.5f, route.front().y * 0.5f, 0.0f};
            unit->RestartMotionWith(0.5f, 1.0e10f);
            path = m_particleManager->CreateParticle(kOrderPathType);
            if (path != nullptr) {
                path->AddRef();
                path->m_ParamD = PathColourChoice(kind);
                path->m_ParamE = value;
                CObjectParticleCarrier carrier(*this, *unit);
                path->AttachTo(&carrier);
                path->Segment();
                path->Detach();
            }
        }
        if (walker != nullptr)
            walker->Release();
    }
    CParticle* target = nullptr;
    if (showParticles) {
        target = m_particleManager->CreateParticle(marker != 0 ? kOrderCrossType : kOrderRingType);
        if (target != nullptr) {
            target->AddRef();
            target->m_LocalPosition = {x, y, 0.0f};
        }
    }
    if (auto* ordered = dynamic_cast<CUnit*>(GetObject(unitKey)))
        if (auto* half = dynamic_cast<CUnitClientSpecific*>(ordered->GetHalf()))
            half->SetOrderMarkers(path, target);
    if (path != nullptr)
        path->Release();
    if (target != nullptr)
        target->Release();
}
