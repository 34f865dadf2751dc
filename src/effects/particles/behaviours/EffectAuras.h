// Auras that mark lasting states of a unit: symbols above the head, glows at its sides, two heads
// orbiting its middle, sparkles around its hand. They shrink away when the state ends.
#pragma once

class CParticle;

// 8260, 8261, 8262, 8268: the type chooses the symbol and, for 8261, five circling symbols.
void SetupHeadSymbols(CParticle& system);
void SetupSideGlows(CParticle& system);
void SetupOrbitingHeads(CParticle& system);
void SetupBodySparkles(CParticle& system);
