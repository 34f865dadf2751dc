// Small helpers that the effects' client halves share: the managers of the client world that an
// effect presents itself through (null on the server and while the world is being torn down).
#pragma once
#include "sound/SoundManager.h"
#include "world/effects/Effect.h"
#include "world/effects/EffectClientWorld.h"

inline CSoundManager* EffectSounds(const CEffect& effect)
{
    IEffectClientWorld* client = effect.GetEffectClient();
    return client != nullptr ? client->GetEffectSounds() : nullptr;
}

inline CParticleManager* EffectParticles(const CEffect& effect)
{
    IEffectClientWorld* client = effect.GetEffectClient();
    return client != nullptr ? client->GetEffectParticles() : nullptr;
}

inline SSoundPosition EffectSoundAt(const CVector& p)
{
    return {p.x, p.y, p.z};
}

// Lets go of a counted reference and clears it.
template <class T>
void ReleaseEffectRef(T*& object)
{
    if (object != nullptr) {
        T* held = object;
        object = nullptr;
        held->Release();
    }
}
