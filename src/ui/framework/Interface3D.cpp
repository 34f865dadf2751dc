#include "ui/framework/Interface3D.h"

CInterface3D g_interface;

bool CInterface3D::Create()
{
    screenReady = true;
    return true;
}

void CInterface3D::Destroy()
{
    screenReady = false;
    m_topScreen = nullptr;
}

void CInterface3D::ProcessPendingReset()
{
    if (!resetRequested)
        return;
    resetRequested = false;
    m_topScreen = nullptr;
    screenReady = false;
}

void CInterface3D::Record(const char* name, int64_t a, int64_t b, int64_t c, int64_t d)
{
    lastInput = std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    if (d != INT64_MIN)
        lastInput += " " + std::to_string(d);
}
