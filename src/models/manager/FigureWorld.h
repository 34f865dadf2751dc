// What the figure manager needs of the world that owns it. The client world answers it with its
// client-specific manager; a world without one hands none, and its figures then get no halves.
#pragma once
#include <cstdint>

class CBaseObject;

class IFigureWorld {
public:
    virtual ~IFigureWorld() = default;

    // A new registered instance of the world's specific manager (type 69: a figure's client half), or
    // null when it makes none.
    virtual CBaseObject* RegisterSpecificInstance(int32_t type) = 0;
};
