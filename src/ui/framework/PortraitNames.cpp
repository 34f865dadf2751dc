/*
 * Builds the names of a unit's face picture and head model from its model, prototype and build
 * text.
 */
#include "ui/framework/PortraitNames.h"

#include <cstdio>

#include "world/rules/UnitsDatabase.h"

SPortraitNames PortraitNamesOf(const std::string& model, const CUnitPrototype* prototype, const char* build)
{
    SPortraitNames names;
    const char* sex = model == "unhuma" ? "m" : model == "unhufe" ? "f" : "";
    const int face = prototype != nullptr ? prototype->face : 0;
    // The head is the prototype's hair: one head model per hair style, none being number 0.
    const int head = prototype != nullptr ? prototype->hair + 1 : 0;
    char text[32];
    // Face 3 and hair 2 of "unhufe" with build "th" give "facef03" and "infaunhufeth3face".
    std::snprintf(text, sizeof text, "face%s%02d", sex, face);
    names.picture = text;
    std::snprintf(text, sizeof text, "%dface", head);
    names.suffix = text;
    names.prefix = "infa" + model;
    names.model = names.prefix + build + names.suffix;
    return names;
}

// Both limits are exclusive: exactly 0.2f or 0.8f still gives "me".
const char* PortraitBuildText(float build) { return build < 0.2f ? "th" : build > 0.8f ? "fa" : "me"; }
