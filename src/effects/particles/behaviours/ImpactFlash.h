// A single short flash on the carrier's body: one particle with the texture's last frame.
#pragma once

class CParticle;

void SetupImpactFlash(CParticle& system);
