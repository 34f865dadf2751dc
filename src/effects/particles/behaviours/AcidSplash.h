// Acid splash (type 8204): droplets thrown up where acid lands, falling back and spreading out.
#pragma once

class CParticle;

void SetupAcidSplash(CParticle& system);
