// A tamed unit obeys its tamer as a player's unit does, above every other motivation it has; the
// player's orders do not reach it.
#pragma once
#include "ai/brain/PlayerMotivation.h"

class CTamedMotivation : public CPlayerMotivation {
public:
    static constexpr int32_t kTamedPower = 100000000;

    CTamedMotivation() = default;
    CMotivation* Clone() const override { return new CTamedMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override
    {
        (void)brain;
        return kTamedPower;
    }
    MotivationType GetType() const override { return MotivationType::Tamed; }

private:
    CTamedMotivation(const CTamedMotivation& other) = default;
};
