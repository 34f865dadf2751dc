// The glows on a casting unit: converging glows (particles closing in from a sphere), orbiting
// glows (orbiters shedding sparks) and the rising ring.
#pragma once

class CParticle;

void SetupConvergingGlow(CParticle& system);
void SetupOrbitingGlow(CParticle& system);
void SetupRisingRing(CParticle& system);
