// A unit's behaviours are motivations held by its brain: small counted objects that answer every
// tick how strongly they want to run (their power) and, while the strongest, drive the brain's
// actions. Standing orders (guard, patrol, sentry, follow) all answer 50 and keep a unit busy when
// nothing happens; reactions answer what the unit perceives with far higher powers.
#pragma once
#include <cstdint>

#include "core/objects/SharedObject.h"

class CDataStream;
class CMapObject;
class CUnitBrain;

enum class MotivationType : int32_t {
    Guard = 0,
    Patrol = 1,
    Sentry = 2,
    Suspection = 3,
    Aggression = 4,
    CorpseWatcher = 5,
    Player = 6,
    Fear = 7,
    Tamed = 8,
    Follow = 10,
};

class CMotivation : public CCloneable {
public:
    // The power every standing order answers.
    static constexpr int32_t kOrderPower = 50;
    // Powers that never win the brain's choice.
    static constexpr int32_t kNoPower = -1000;

    // Close: release what it holds and return to its freshly constructed state.
    void Reset() override = 0;
    CMotivation* Clone() const override = 0;

    virtual int32_t GetPower(CUnitBrain& brain) = 0;
    virtual void Update(CUnitBrain& brain) = 0;
    virtual void Activate(CUnitBrain& brain) = 0;
    virtual void Deactivate(CUnitBrain& brain) = 0;
    virtual MotivationType GetType() const = 0;
    virtual bool IsOrder() const = 0;
    virtual void OnObjectRemoved(CMapObject* object) { (void)object; }
    // False when the stream ended early; the motivation then keeps its constructed content.
    virtual bool Load(CDataStream& stream, CUnitBrain& brain) = 0;
    virtual void Save(CDataStream& stream) const = 0;

    // A new, empty motivation of a saved type id; null for ids that name none.
    static CMotivation* Create(int32_t type);
    // The name the choice's log line shows; empty for unknown ids.
    static const char* TypeName(int32_t type);
};

// Guard, Patrol, Sentry and Follow: at most one per unit.
class COrderMotivation : public CMotivation {
public:
    int32_t GetPower(CUnitBrain& brain) override;
    // A fresh pace and no combat stance.
    void Activate(CUnitBrain& brain) override;
    void Deactivate(CUnitBrain& brain) override { (void)brain; }
    bool IsOrder() const override { return true; }
};

// Everything that answers perception or a player: Suspection, Aggression, CorpseWatcher, Fear,
// Player and Tamed.
class CReactionMotivation : public CMotivation {
public:
    void Activate(CUnitBrain& brain) override;
    void Deactivate(CUnitBrain& brain) override { (void)brain; }
    bool IsOrder() const override { return false; }
    bool Load(CDataStream& stream, CUnitBrain& brain) override
    {
        (void)stream, (void)brain;
        return true;
    }
    void Save(CDataStream& stream) const override { (void)stream; }
};
