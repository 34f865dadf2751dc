// Reading a zone state through before a load lets it change the running game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CMemoryStream;
class CWorldServer;

// Reads a zone state whole from where the stream stands, as CWorldServer::LoadSave would, into a
// server world of its own, so that a load can refuse a damaged state before the running game
// changes. The world takes the running world's brains, which units save their state with. The
// players the load will find are stood in for by their account keys, in order. This
// process's worlds, paths and shared random generators are left as they were. True when LoadSave
// would take the state; else the reason.
bool CheckZoneState(const CWorldServer& running, CMemoryStream& state, const char* mapFile,
                    const std::vector<int32_t>& accountKeys, std::string& error);
