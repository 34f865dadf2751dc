// What the shell does for the interface root: frames, the message pump, the server's pause, the end of
// a network game and the quit box.
#pragma once
#include "ui/framework/Interface3D.h"

class CAppInterfaceHost : public IInterfaceHost {
public:
    void RenderFrame(bool flip) override;
    void PumpMessages() override;
    bool IsServerPaused() override;
    void SetServerPaused(bool paused) override;
    bool IsClientConnected() override;
    void EndNetworkGame() override;
    int GetKeyAction(int scanCode) override;
    void SendChat(const std::string& text) override;
    void QuitGame() override;
    std::string FindActionKeyName(int action) override;
};

extern CAppInterfaceHost g_interfaceHost;
