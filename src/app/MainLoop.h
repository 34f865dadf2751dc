// The main loop: one window message or one frame per pass. A frame measures the elapsed time,
// ticks the server and client worlds on the fixed tick, balances the client's speed against the
// server updates it has queued, advances the camera and draws.
#pragma once
#include <cstdint>
#include <string>

struct CLoopState {
    bool started = false;         // the first idle pass sets the frame time, so it measures 0
    uint32_t lastFrameTime = 0;
    uint32_t serverAccumulator = 0;
    uint32_t clientAccumulator = 0;
    float clientSpeed = 1.0f;
    bool routingFlag = false;     // after a drawn frame messages go to the input router
    int clientSpeedLog = 0;
    bool frameCapture = false;
    int capturedFrames = 0;
    uint64_t lastMessageParam = 0; // wParam of the last message taken from the queue
    bool worldShown = false;       // the zone has been shown without a screen (the camera was freed)
    int worldFrames = 0;           // frames of the zone drawn without a screen
    int32_t cameraPlacedTick = -1; // the game's world tick when the server placed its camera
};

extern CLoopState g_loop;

// The milliseconds since the last idle pass (0 at the first).
uint32_t MeasureElapsed(CLoopState& loop, uint32_t now);
// A clock that went backwards counts as 0; at most five ticks are owed; capture uses a fixed step.
uint32_t LimitElapsed(uint32_t elapsed, uint32_t tickLength, bool capture, int captureFps);
// Adds the elapsed time to the server accumulator and, scaled by the client speed, to the client's.
void AccumulateElapsed(CLoopState& loop, uint32_t elapsed, bool localPlayerInWorld);
// The factor by which real time becomes client time, from the balance of queued updates.
float ComputeClientSpeed(float balance);

int64_t RouteInput(uint32_t message, uint64_t wParam, int64_t lParam);
int64_t MainWindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
void RenderFrame(bool present, bool draw2D);
void PumpMessages();
void PlayMovieList(const std::string& section, bool clearBefore, bool clearAfter, bool a, bool b);

// One idle pass (a frame, or nothing while the window is inactive).
void RunIdlePass();
// Runs until the quit message; returns its exit code.
int RunMainLoop();
