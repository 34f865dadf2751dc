// Modifier points: a set of points carrying the type's symbol gathers onto the carrier (or, for a
// negative size, flies out from it) and leaves a trail of sparks.
#pragma once

class CParticle;

void SetupModifierPoints(CParticle& system);
