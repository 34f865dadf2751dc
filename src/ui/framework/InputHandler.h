// The interface's input interface: thirteen operations for mouse, key and wheel events and a
// handled flag that an operation sets when it consumed the event. Mouse positions are client
// pixels of the screen, keys Windows virtual key codes with the message's repeat count and flags.
#pragma once
#include <cstdint>

class CInterface3D;

class CInputHandler {
public:
    explicit CInputHandler(CInterface3D* owner) : m_Owner(owner) {}
    virtual ~CInputHandler() = default;

    // The handler's screen lost the input (drags and held keys end).
    virtual void Cancel() {}
    virtual void OnLButtonDown(uint32_t, int, int) {}
    virtual void OnLButtonUp(uint32_t, int, int) {}
    virtual void OnMouseMove(uint32_t, int, int) {}
    virtual void OnRButtonDown(uint32_t, int, int) {}
    virtual void OnRButtonUp(uint32_t, int, int) {}
    virtual void OnLButtonDblClk(uint32_t keys, int x, int y) { OnLButtonDown(keys, x, y); }
    virtual void OnRButtonDblClk(uint32_t keys, int x, int y) { OnRButtonDown(keys, x, y); }
    virtual void OnKeyDown(uint32_t, int, int) {}
    virtual void OnChar(uint32_t, int, int) {}
    virtual void OnKeyUp(uint32_t, int, int) {}
    virtual int OnMouseWheel(uint32_t, int, int, int) { return 0; }

    bool IsHandled() const { return m_Handled; }
    void SetHandled(bool handled) { m_Handled = handled; }
    CInterface3D* GetOwner() const { return m_Owner; }

protected:
    CInterface3D* m_Owner;
    bool m_Handled = false;
};
