// The one fatal error reporter: the text is formatted like wvsprintfA (integers, characters and
// strings, no floats, at most 1023 characters), shown in an error box, and the process ends with
// exit code -1. Tests switch the ending off: the report then throws CFatalReport instead.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/WinDefs.h"

// Formats with the rules of wvsprintfA into at most 1024 bytes including the terminator.
std::string FormatWinV(const char* format, va_list args);
std::string FormatWin(const char* format, ...);

int ReportError(const char* format, ...);
int ReportDXError(HRESULT code, const char* format, ...);
const char* GetDXErrorText(HRESULT code);

// The box that reports are shown in (the application installs its own, which owns the main window).
using ErrorBoxFunction = int (*)(const char* text, uint32_t type);
void SetErrorBoxFunction(ErrorBoxFunction function);

// Called with the shown text after the box closes; nothing in the game installs one.
using ReportHook = void (*)(const char* text);
void SetReportHook(ReportHook hook);

// Thrown by a report while fatal reports are switched to throwing (tests).
class CFatalReport : public std::runtime_error {
public:
    explicit CFatalReport(const std::string& text) : std::runtime_error(text) {}
};
void SetFatalReportsThrow(bool on);
int GetReportCount();
