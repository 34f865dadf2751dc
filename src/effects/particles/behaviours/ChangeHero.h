// Change hero (types 8206 and 8274): a swelling dome of smoke; 8206 shakes the camera as it starts.
#pragma once

class CParticle;

void SetupChangeHero(CParticle& system);
