// The volcanic plume: smoke puffs high above the emitter and glowing blobs rising from it.
#pragma once

class CParticle;

void SetupVolcano(CParticle& system);
