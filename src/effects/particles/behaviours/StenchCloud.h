// Stench cloud (type 8211): a slowly turning, rising cloud around a carrier.
#pragma once

class CParticle;

void SetupStenchCloud(CParticle& system);
