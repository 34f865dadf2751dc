// The headless interface harness: the interface root over a software display of a given size, driven
// by a script of inputs and commands on a clock of its own, writing frames as BMP pictures. The
// uiharness command and the interface tests use it.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "render/Visualizator.h"
#include "ui/framework/Interface3D.h"

class CUiHarness : public IInterfaceHost {
public:
    CUiHarness();
    ~CUiHarness() override;
    CUiHarness(const CUiHarness&) = delete;
    CUiHarness& operator=(const CUiHarness&) = delete;

    // The display and the root at the size (16 or 32 bits a pixel); the work folder takes
    // "config\tutorial.ini".
    bool Start(int width, int height, const std::string& workFolder, std::string& error, int bits = 16);
    void Stop();
    // One script line; blank lines and "#" comments do nothing. False with the reason on a bad line.
    bool Run(const std::string& line, std::string& error);
    // Every line; stops at the first bad one, naming its number.
    bool RunScript(std::istream& script, std::string& error);

    // Update, the 3D pass inside a scene and the 2D pass: one frame as the main loop draws it.
    void RenderFrame(bool flip) override;
    // The frame as a 24-bit BMP file; false when it cannot be written.
    bool WriteFrame(const std::string& path) const;
    // CRC-32 of the frame's pixels as 8-bit red, green, blue, rows top to bottom.
    uint32_t FrameChecksum() const;
    // The frame's pixel as 0xRRGGBB; 0 outside the frame.
    uint32_t PixelAt(int x, int y) const;
    // The frame's pixels of the rectangle (right and bottom outside) for which the test holds.
    template <class Test>
    int CountPixels(int left, int top, int right, int bottom, Test test) const
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += test(PixelAt(x, y)) ? 1 : 0;
        return count;
    }
    const std::vector<std::string>& Frames() const { return m_Frames; }
    // The whole frame as 8-bit red, green, blue, rows top to bottom (for probing many pixels).
    std::vector<uint8_t> FrameRgb() const;
    CInterface3D& Root() { return g_interface; }

    void PumpMessages() override {}
    bool IsServerPaused() override { return m_Paused; }
    void SetServerPaused(bool paused) override { m_Paused = paused; }
    bool IsClientConnected() override { return true; }
    void EndNetworkGame() override {}
    // The process's key bindings, as the game's own host answers them.
    int GetKeyAction(int scanCode) override;
    void SendChat(const std::string&) override {}
    void QuitGame() override { m_QuitAsked = true; }
    std::string FindActionKeyName(int) override { return {}; }

private:

    // The global visualizator: the interface takes its frame time from it.
    CD3DVisualizator& m_Visualizator;
    bool m_Started = false;
    bool m_Paused = false;
    bool m_QuitAsked = false;
    bool m_ClientWorld = false;
    uint32_t m_Now = 1000;
    std::string m_OutputFolder;
    std::vector<std::string> m_Frames;
    char m_InputBuffer[64] = {};
};

// The widget gallery: one of every control and text style, for the harness's pictures.
class CInterfaceScreen;
CInterfaceScreen* MakeWidgetGallery(CInterface3D* owner);
