// Turns the first corpse of a friend seen this tick into a suspicion; never runs itself.
#pragma once
#include "ai/brain/Motivation.h"

class CCorpseWatcherMotivation : public CReactionMotivation {
public:
    void Reset() override {}
    CMotivation* Clone() const override { return new CCorpseWatcherMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override;
    void Update(CUnitBrain& brain) override { (void)brain; }
    MotivationType GetType() const override { return MotivationType::CorpseWatcher; }
};
