// Lines of the AI diagnostic output: fixed English texts with printf-style placeholders, written
// to the application's AI stream.
#pragma once
#include <string>

// The text of a printf-style format.
std::string FormatAiText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one line (a newline is added) to the AI stream.
void WriteAiLine(const std::string& line);
// Whether the AI category currently reaches the console (texts only made for it are skipped).
bool IsAiOutputOn();
