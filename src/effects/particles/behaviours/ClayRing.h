// The clay ring: ten spokes run out over the ground around the carrier (in, for a negative size)
// and leave sparks that settle on the ring line.
#pragma once

class CParticle;

void SetupClayRing(CParticle& system);
