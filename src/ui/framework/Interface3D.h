// The interface root. For now it holds the screen-ready flag, takes the input calls and collects
// console text; screens, fonts and drawing join it with the interface framework.
#pragma once
#include <cstdint>
#include <string>

class CInterfaceScreen;

class CInterface3D {
public:
    bool Create();
    void Destroy();
    void Update() {}
    void Draw3D() {}
    void Draw2D() {}
    CInterfaceScreen* GetTopScreen() const { return m_topScreen; }

    void OnMouseMove(uint32_t keys, int x, int y) { Record("MouseMove", keys, x, y); }
    void OnLButtonDown(uint32_t keys, int x, int y) { Record("LButtonDown", keys, x, y); }
    void OnLButtonUp(uint32_t keys, int x, int y) { Record("LButtonUp", keys, x, y); }
    void OnLButtonDblClk(uint32_t keys, int x, int y) { Record("LButtonDblClk", keys, x, y); }
    void OnRButtonDown(uint32_t keys, int x, int y) { Record("RButtonDown", keys, x, y); }
    void OnRButtonUp(uint32_t keys, int x, int y) { Record("RButtonUp", keys, x, y); }
    void OnRButtonDblClk(uint32_t keys, int x, int y) { Record("RButtonDblClk", keys, x, y); }
    void OnMouseWheel(uint32_t keys, int delta, int x, int y) { Record("MouseWheel", keys, delta, x, y); }
    void OnKeyDown(uint32_t key, int repeat, int flags) { Record("KeyDown", key, repeat, flags); }
    void OnKeyUp(uint32_t key, int repeat, int flags) { Record("KeyUp", key, repeat, flags); }
    void OnChar(uint32_t key, int repeat, int flags) { Record("Char", key, repeat, flags); }

    void ProcessPendingReset();
    void ResetInputState() {}
    void AddConsoleText(const std::string& text) { consoleText += text; }

    bool screenReady = false;
    bool resetRequested = false;
    std::string lastInput; // the last input call, as "Name a b c"
    std::string consoleText;

private:
    void Record(const char* name, int64_t a, int64_t b, int64_t c, int64_t d = INT64_MIN);
    CInterfaceScreen* m_topScreen = nullptr;
};

extern CInterface3D g_interface;
