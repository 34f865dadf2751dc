// The fireworks fountain: three launchers fire bursts of sparks around a flickering keeper.
#pragma once

class CParticle;

void SetupFireworks(CParticle& system);
