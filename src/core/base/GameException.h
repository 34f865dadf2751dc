// Exceptions of the display, sound and video wrappers. They are thrown as heap pointers
// (throw new CDXException(...)); the handler reads `message` and deletes the object.
#pragma once
#include <cstdarg>

#include "platform/WinDefs.h"

class CGameException {
public:
    virtual ~CGameException();
    char* message = nullptr; // owned, zero-terminated

protected:
    CGameException() = default;
    void SetMessage(const char* text);

private:
    CGameException(const CGameException&) = delete;
    CGameException& operator=(const CGameException&) = delete;
};

class CDXException : public CGameException {
public:
    // The message alone; the code stays unset (0).
    explicit CDXException(const char* format, ...);
    // The same combined text that ReportDXError would show, keeping the code.
    CDXException(HRESULT code, const char* format, ...);
    ~CDXException() override = default;

    HRESULT code = 0;
};
