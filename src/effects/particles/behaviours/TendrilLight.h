// The tendril light: ten glowing heads thrown out of the ground around the emitter, with fading
// trails and a glow around the middle head while it climbs.
#pragma once

class CParticle;

void SetupTendrilLight(CParticle& system);
