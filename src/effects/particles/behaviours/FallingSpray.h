// The falling spray: one burst of droplets thrown along a few jets from the carrier's body; they
// fall to a terminal speed and vanish below height 0.
#pragma once

class CParticle;

void SetupFallingSpray(CParticle& system);
