// The swirling teleport column: sparks rise from a disc while circling the emitter, under a glow.
#pragma once

class CParticle;

void SetupTeleportSwirl(CParticle& system);
