// The names of the figure parts an object wears now, for the tests that dress and undress figures.
#pragma once

#include <set>
#include <string>

#include "models/figures/Figure.h"
#include "world/objects/Object3D.h"

inline std::set<std::string> FigurePartNames(const CObject3D& object)
{
    std::set<std::string> names;
    for (CFigure* part : object.GetParts())
        names.insert(part->GetName());
    return names;
}
