// Banshee (type 8205): a short ring of sparks that forms over the carrier and widens.
#pragma once

class CParticle;

void SetupBanshee(CParticle& system);
