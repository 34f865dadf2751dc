/*
 * Formats the text of an exception and keeps it as a heap copy, which the destructor frees.
 */
#include "core/base/GameException.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/ReportError.h"

CGameException::~CGameException() { delete[] message; }

void CGameException::SetMessage(const char* text)
{
    // The text must not be null; the extra byte copied is its terminator.
    size_t length = std::strlen(text);
    message = new char[length + 1];
    std::memcpy(message, text, length + 1);
}

CDXException::CDXException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetMessage(FormatWinV(format, args).c_str());
    va_end(args);
}

CDXException::CDXException(HRESULT resultCode, const char* format, ...)
    : code(resultCode)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatWinV(format, args);
    va_end(args);
    // Large enough for the fixed 14 characters and the terminator: 0x80004005 gives " (0x80004005)
    // ".
    char codeText[32];
    std::snprintf(codeText, sizeof codeText, " (0x%.8X) ", static_cast<unsigned>(resultCode));
    text += codeText;
    text += GetDXErrorText(resultCode);
    SetMessage(text.c_str());
}
