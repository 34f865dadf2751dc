// The zone exit markers: sparkles rising from a rotated rectangle on the ground (8248), and a
// gathering of sparks into a glowing core at a carrier (8273).
#pragma once

class CParticle;

void SetupZoneExitMarker(CParticle& system);
void SetupZoneExitGathering(CParticle& system);
