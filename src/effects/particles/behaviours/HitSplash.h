// Hit splash (types 8207, 8241, 8242, 8243): droplets thrown along a few jets from a hit body part.
#pragma once

class CParticle;

void SetupHitSplash(CParticle& system);
