// The explosion burst: a flash, a growing fireball and fifteen chunks of debris trailing sparks.
#pragma once

class CParticle;

void SetupExplosion(CParticle& system);
