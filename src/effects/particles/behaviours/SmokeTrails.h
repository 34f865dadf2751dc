// Trails behind a moving emitter (missiles, arrows): fire smoke, arrow smoke with its head, acid.
#pragma once

class CParticle;

void SetupFireSmokeTrail(CParticle& system);
void SetupArrowSmokeTrail(CParticle& system);
void SetupAcidTrail(CParticle& system);
