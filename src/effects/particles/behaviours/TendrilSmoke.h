// Tendril smoke (types 8193, 8195, 8196 at the emitter; 8208 along a segment on the ground).
#pragma once

class CParticle;

void SetupTendrilSmoke(CParticle& system);
