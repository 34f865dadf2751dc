// The server world's running magic effects: stepped once per world tick, told of removed objects,
// saved and loaded with the world.
#pragma once
#include <vector>

#include "core/objects/SharedObject.h"
#include "world/magic/MagicEffect.h"

class CDataStream;
class CMagicWorld;
class CMapObject;

class CMagicEffectList {
public:
    CMagicEffectList() = default;
    CMagicEffectList(const CMagicEffectList&) = delete;
    CMagicEffectList& operator=(const CMagicEffectList&) = delete;

    // The list keeps one count of the effect.
    void Add(CMagicEffect* effect);
    // Steps every effect; one that answers 0 is dropped.
    void Update();
    // Drops the effects whose target the object was.
    void OnObjectRemoved(CMapObject* object);
    // Per effect a byte 1 and its layout; a byte 0 ends the list.
    void Save(CDataStream& stream);
    // Appends the saved effects once all of them were read; false (nothing appended) on bad data.
    bool Load(CDataStream& stream, CMagicWorld* world);
    void Clear() { m_Effects.clear(); }
    size_t Size() const { return m_Effects.size(); }
    const std::vector<CSharedRef<CMagicEffect>>& GetEffects() const { return m_Effects; }

private:
    std::vector<CSharedRef<CMagicEffect>> m_Effects;
};
