// The names by which a unit's face is found in the installation: the head model (an interface
// figure) and the face picture. Every screen that shows a face builds them here, so that the
// portraits, the camp and the players' faces show the same head for one prototype.
#pragma once
#include <string>

struct CUnitPrototype;

struct SPortraitNames {
    std::string model;   // "infa<model><build><head number + 1>face"
    std::string picture; // "face<sex letter><face number, two digits>"
    // The head model's name around its build text, so that a new build can pick the head again.
    std::string prefix, suffix;
};

// The model name is the unit's (its base record's model); a missing prototype counts as face 0 and
// no head (number -1).
SPortraitNames PortraitNamesOf(const std::string& model, const CUnitPrototype* prototype, const char* build);

// The build text of a unit's build value (its second figure shape value): thin, medium or fat.
const char* PortraitBuildText(float build);
