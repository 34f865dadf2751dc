// What the figure manager needs of the world that owns it: the client world makes the figures'
// client halves with its client-specific manager and is the clock and switches of their drawing.
// A world without halves (the server's) hands none, and its figures then get no halves.
#pragma once
#include <cstdint>

#include "models/figures/FigureClientSpecific.h"

class CBaseObject;

class IFigureWorld : public IFigureClientWorld {
public:
    // A new registered instance of the world's specific manager (type 69: a figure's client half), or
    // null when it makes none.
    virtual CBaseObject* RegisterSpecificInstance(int32_t type) = 0;
};
