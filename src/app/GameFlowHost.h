// What the game-flow controller needs of the program, answered over the global client world,
// interface, camera and sound of the running game.
#pragma once
#include "core/streams/MemoryStream.h"
#include "game/server/GameFlow.h"

class CAppGameFlowHost : public CGameFlowHost {
public:
    void ResetInterface() override;
    void SetCursorShape(int shape) override;
    void SetServerAnswerAwaited() override;
    void SetInterfaceNetworkGame(bool on) override;
    void ConnectToLocalServer() override;
    void SetPartyUpload(int32_t value) override;
    void RunClientSegment() override;
    void StartAutoplay(const std::string& file) override;
    void ReleaseLocalPort() override;
    void SendTravel(const std::string& zone, int32_t entrance) override;
    void StoreCameraView(int bookmark) override;
    void SaveCamera(CDataStream& stream) override;
    bool LoadCamera(CDataStream& stream, bool apply) override;
    void SaveInterfaceState(CDataStream& stream) override;
    bool LoadInterfaceState(CDataStream& stream, bool apply) override;
    CMemoryStream& InterfaceRecords() override { return records; }
    void FillInterfaceRecords() override;
    void PlayMovie(const std::string& path) override;
    void StopAllSounds() override;
    void ExecuteConsoleLine(const std::string& line) override;
    void AssignLocalParty(const CParty& party) override;
    bool ConnectToNetworkServer() override;

    // The interface records stream of the save games.
    CMemoryStream records;
    // Set when a zone start or an order waits for the server's answer.
    bool serverAnswerAwaited = false;
};

extern CAppGameFlowHost g_gameFlowHost;
// Hands the controller the application's host (the start-up does it before the first command).
void InstallGameFlowHost();
