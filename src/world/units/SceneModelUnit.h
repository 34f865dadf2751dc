// A unit whose appearance may come from a whole scene of figures instead of one linked model. In
// every other respect it is a unit: the same class id, channels, save form, items, motion and
// halves, so every test for units finds it.
#pragma once
#include "world/units/Unit.h"

class CFakeUnit : public CUnit {
public:
    const char* GetClassName() const override { return "CFakeUnit"; }
};
