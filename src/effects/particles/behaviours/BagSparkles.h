// Bag sparkles: eighty motes drift away from the carrier, changing colour, and start again near it.
#pragma once

class CParticle;

void SetupBagSparkles(CParticle& system);
