// The game's diagnostic output streams, one per category. Text collects in each stream's buffer
// and reaches the developer console at every flush, when its category passes the console filter.
#pragma once
#include <ostream>
#include <streambuf>
#include <string>

enum ConsoleCategory : int {
    CONSOLE_UNFILTERED = 0,
    CONSOLE_AI = 1,
    CONSOLE_EVENT = 2,
    CONSOLE_GRAPHICS = 4,
    CONSOLE_RPG = 8,
    CONSOLE_UNITACKS = 16,
    CONSOLE_NET = 32,
    CONSOLE_ALL = -1,
};

class CConsoleStreamBuf : public std::streambuf {
public:
    explicit CConsoleStreamBuf(int categoryMask);

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    int_type underflow() override { return traits_type::eof(); }

private:
    bool IsShown() const;

    int m_categoryMask;
    std::string m_line;
    char m_buffer[1024];
};

// Which categories reach the console; 0 at start, so only the unfiltered stream shows.
extern int g_consoleFilterMask;

// Where flushed text goes (the interface root's console); without a sink it is dropped.
using ConsoleTextSink = void (*)(const std::string& text);
void SetConsoleTextSink(ConsoleTextSink sink);

std::ostream& AiOut();
std::ostream& EventOut();
std::ostream& GraphicsOut();
std::ostream& RpgOut();
std::ostream& UnitAcksOut();
std::ostream& NetOut();
std::ostream& AllOut();
std::ostream& UnfilteredOut();
