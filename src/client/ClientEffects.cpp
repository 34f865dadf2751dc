// The client world's effects: copies of the server's effects, made by the client's own effect
// manager under the server's keys (packet 80) and held by the local player's known effects.
#include "runtime/ConsoleStream.h"
#include "client/WorldClient.h"
#include "world/effects/Effect.h"
#include "world/units/Unit.h"

CEffect* CWorldClient::CreateEffect(int32_t classId, int32_t key)
{
    // A key in use is the server's mistake: the manager takes a key only once.
    if (key < 0 || effectManager.FindInstant(key) != nullptr)
        return nullptr;
    auto* effect = dynamic_cast<CEffect*>(effectManager.RegisterInstant(classId, key));
    if (effect == nullptr)
        NetOut() << "The server describes effect " << key << " of class " << classId << ", which is no effect\n";
    return effect;
}

void CWorldClient::UpdateEffects()
{
    // Only the server ends an effect (packet 82): what an effect's step answers here is not used.
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(&effectManager); object != nullptr; object = walk.Next())
        if (auto* effect = dynamic_cast<CEffect*>(object); effect != nullptr && !(effect->GetState() & CEffect::kFinished))
            effect->Segment();
}

CVector CWorldClient::GetHandPosition(CUnit& unit)
{
    // Figures come with the models; until then the hand is where the unit stands.
    return unit.m_LocalPosition;
}
