// The system mouse as the software cursor reads it: movement since the last read and four buttons.
// Acquired while the game window is active, given up while it is not.
#pragma once
#include <memory>

#include "core/objects/RefCounted.h"
#include "platform/Mouse.h"

class CDirectInputMouse : public CRefCounted {
public:
    ~CDirectInputMouse() override;

    // Opens the device and acquires it; a failure is a fatal report.
    bool Open();
    void Close();
    // False without a device; a failed acquire is a fatal report.
    bool SetAcquired(bool on);
    // The state read now; zeros when it cannot be read (not acquired, device lost).
    const platform::MouseState* GetState();
    // The device underneath, which the software cursor reads its movement from; null while closed.
    platform::MouseDevice* GetDevice() const { return m_device.get(); }

private:
    std::unique_ptr<platform::MouseDevice> m_device;
    platform::MouseState m_state;
};
