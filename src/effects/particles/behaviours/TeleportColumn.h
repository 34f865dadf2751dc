// The teleport column: sparks shoot up from a disc around the emitter for 35 ticks (or, for a
// negative size, fall back to it).
#pragma once

class CParticle;

void SetupTeleportColumn(CParticle& system);
