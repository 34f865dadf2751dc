// How the server world answers its units' perception calls (CServerUnitWorld): footsteps become
// sounds for the hostile units around, a player's unit gets its detection summary, and the units a
// unit perceives are the ones its perception sees.
#pragma once
#include <cstdint>
#include <vector>

class CAIMap;
class CUnit;

// A noise of the unit of the given loudness, arriving after the delay (26 for footsteps).
void EmitUnitFootstep(CAIMap* map, CUnit* unit, float loudness, int32_t delay);
// Writes the unit's detection summary into its 20-byte perception block (five little-endian
// floats: sight, smell, hearing, unused, sense of life).
void UpdateUnitPerception(CUnit* unit);
// The living and dead units that the unit's perception sees now; none without a brain.
void CollectPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out);
