/*
 * Formats AI diagnostic texts in a fixed buffer, writes them as lines and tells whether the
 * console shows them.
 */
#include "ai/perception/AILog.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>

#include "runtime/ConsoleStream.h"

std::string FormatAiText(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return {};
    // The result n is the full length wanted, so a text of 600 characters is cut to 511.
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

void WriteAiLine(const std::string& line)
{
    AiOut() << line << std::endl;
}

bool IsAiOutputOn()
{
    return (g_consoleFilterMask & CONSOLE_AI) != 0;
}
