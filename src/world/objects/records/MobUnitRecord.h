// The unit record of the objects file: an object record with the unit's database name, the image
// of its starting parameters, five lists of item and spell names, and five AI routes.
#pragma once
#include <string>

#include "world/objects/records/MobObjectRecords.h"
#include "world/rules/StoredParameters.h"
#include "world/motion/UnitRoute.h"

class CMobUnitRecord : public CMobObjectRecord {
public:
    static constexpr int kRouteCount = 5;

    CMobUnitRecord();
    void ReadField() override;
    // Moves, turns and reshapes the existing unit and cancels its orders.
    void Apply() override;
    void Write(CChunk& parent) override;

    int32_t routeCount = 0;
    CUnitRoute routes[kRouteCount];
    std::string unitName = "none";
    CStoredParameters setup;

private:
    void ReadRoute();
    void WriteRoute(CChunk& field, CUnitRoute& route);
};
