// The link arc (sparks running along a raised curve to a second point) and the head swirl (sparks
// spiralling up from a carrier's head).
#pragma once

class CParticle;

void SetupLinkArc(CParticle& system);
void SetupHeadSwirl(CParticle& system);
