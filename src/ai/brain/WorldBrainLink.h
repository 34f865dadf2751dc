#pragma once

// What the server world needs of a unit's brain beyond what the unit itself asks of it: the alarms
// select an AI record and wake the units that listen for them, and the object update keeps units
// that have something to do in the active set. The brain implements it beside CUnitBrainLink.
class CWorldBrainLink {
public:
    virtual ~CWorldBrainLink() = default;
    virtual void SelectRecord(int n) = 0;
    virtual bool WakesOnAlarm() = 0;
    virtual bool HasEnemyInSight() = 0;
};
