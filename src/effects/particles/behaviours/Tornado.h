// The whirling column: particles spiral up around a bent axis whose foot lags behind the emitter.
#pragma once

class CParticle;

// The free-standing whirlwind, tinted with the sun.
void SetupTornado(CParticle& system);
// The small dark whirl carried on a unit's body.
void SetupCarriedWhirl(CParticle& system);
