#include "app/DirectInputMouse.h"

#include "core/base/ReportError.h"

CDirectInputMouse::~CDirectInputMouse() { Close(); }

bool CDirectInputMouse::Open()
{
    m_device = std::make_unique<platform::MouseDevice>();
    if (!m_device->Acquire()) {
        ReportDXError(E_ACCESSDENIED, "Can't acquire mouse device\n");
        return false;
    }
    return true;
}

void CDirectInputMouse::Close()
{
    if (m_device)
        m_device->Unacquire();
    m_device.reset();
}

bool CDirectInputMouse::SetAcquired(bool on)
{
    if (!m_device)
        return false;
    if (on) {
        if (!m_device->Acquire())
            ReportDXError(E_ACCESSDENIED, "Can't acquire mouse device\n");
    } else
        m_device->Unacquire();
    return true;
}

const platform::MouseState* CDirectInputMouse::GetState()
{
    if (!m_device || !m_device->GetState(m_state))
        m_state = platform::MouseState();
    return &m_state;
}
