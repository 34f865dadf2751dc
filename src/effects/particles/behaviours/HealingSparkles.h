// Small sparkles that appear in a ball around the carrier's body and drift outwards, slowing down.
#pragma once

class CParticle;

void SetupHealingSparkles(CParticle& system);
