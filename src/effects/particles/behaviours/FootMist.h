// Puffs of mist welling up from a unit's feet (8266 blue, 8267 red).
#pragma once

class CParticle;

void SetupFootMist(CParticle& system);
