// Casting fire (type 8203): three points spiral up around a casting unit, sparks swirl around them
// and in the last ticks burst out in a ring.
#pragma once

class CParticle;

void SetupCastingFire(CParticle& system);
