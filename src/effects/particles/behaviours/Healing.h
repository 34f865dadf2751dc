// The healing helix: a ring of points spirals up the carrier, each carrying a glow, among sparks.
#pragma once

class CParticle;

void SetupHealing(CParticle& system);
