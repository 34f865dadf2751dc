// The poison cloud: a flat disc of puffs laid on the ground at once, fading when it stops.
#pragma once

class CParticle;

void SetupPoisonCloud(CParticle& system);
