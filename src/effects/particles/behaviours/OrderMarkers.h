// Markers of a given order on the ground: a line of dots along the path a unit will walk (8249),
// and a ring of dots spreading from the target point (8250 green; 8251 red, with four spokes).
#pragma once

class CParticle;

void SetupOrderPathMarker(CParticle& system);
void SetupOrderTargetMarker(CParticle& system);
