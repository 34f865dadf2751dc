// The input hooks that screens add before their children: the camera hook (drag to turn, tilt or
// pan, border scrolling, the wheel, the camera keys and views), the bare world view's world hook
// (select, order, deselect, pause) and the empty hook.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/framework/InputHandler.h"

class CEmptyInputHook : public CInputHandler {
public:
    using CInputHandler::CInputHandler;
};

class CCameraInputHandler : public CInputHandler {
public:
    using CInputHandler::CInputHandler;

    void Cancel() override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnRButtonDown(uint32_t keys, int x, int y) override;
    void OnRButtonUp(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnKeyUp(uint32_t key, int repeat, int flags) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override;

    // The border-scroll code of a point (1 left, 16 right, 256 top, 4096 bottom, summed) and the
    // cursor shape it shows; the area is the setting "CameraBorderScrollArea".
    static int BorderCode(int x, int y, int width, int height, int area);
    static int BorderCursor(int code);

    bool dragging = false;
    float forward = 0.0f;
    float side = 0.0f;
    float zoom = 0.0f;

private:
    void ApplyKeySpeeds(bool keyDown);
};

class CWorldInputHandler : public CInputHandler {
public:
    using CInputHandler::CInputHandler;

    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnRButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnKeyUp(uint32_t key, int repeat, int flags) override;

    std::vector<int32_t> selection;
};
