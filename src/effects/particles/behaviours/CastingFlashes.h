// Casting visuals: a flickering glow that lasts while it emits, a flash of sparks at the body, and
// two heads that spiral up around the carrier trailing sparks (8256 turns the other way).
#pragma once

class CParticle;

void SetupCastingGlow(CParticle& system);
void SetupCastingFlash(CParticle& system);
void SetupCastingSpiral(CParticle& system);
