// Protection shells: a carrier wrapped in glowing particles that follow its middle and size, turn
// slowly and trail behind its motion.
#pragma once

class CParticle;

void SetupProtectionShell(CParticle& system);
