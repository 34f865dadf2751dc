#include "runtime/ConsoleStream.h"

int g_consoleFilterMask = 0;

namespace {

ConsoleTextSink g_sink = nullptr;

struct ConsoleStream {
    explicit ConsoleStream(int mask) : buffer(mask), stream(&buffer) {}
    CConsoleStreamBuf buffer;
    std::ostream stream;
};

// Built on first use, so that writers running during static initialisation find them ready.
ConsoleStream& Stream(int index)
{
    static ConsoleStream streams[] = {
        ConsoleStream(CONSOLE_AI),       ConsoleStream(CONSOLE_EVENT), ConsoleStream(CONSOLE_GRAPHICS),
        ConsoleStream(CONSOLE_RPG),      ConsoleStream(CONSOLE_UNITACKS), ConsoleStream(CONSOLE_NET),
        ConsoleStream(CONSOLE_ALL),      ConsoleStream(CONSOLE_UNFILTERED),
    };
    return streams[index];
}

} // namespace

CConsoleStreamBuf::CConsoleStreamBuf(int categoryMask)
    : m_categoryMask(categoryMask)
{
    setp(m_buffer, m_buffer + sizeof m_buffer);
}

bool CConsoleStreamBuf::IsShown() const
{
    return m_categoryMask == 0 || (m_categoryMask & g_consoleFilterMask) != 0;
}

CConsoleStreamBuf::int_type CConsoleStreamBuf::overflow(int_type c)
{
    // Everything written goes to the line, also while the category is filtered: a filtered
    // category holds its text and delivers it once it is switched on, so nothing written is lost
    // while the write reports success.
    m_line.append(pbase(), static_cast<size_t>(pptr() - pbase()));
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        m_line += traits_type::to_char_type(c);
    setp(m_buffer, m_buffer + sizeof m_buffer);
    if (!IsShown() && m_line.size() > kHeldLimit) {
        // Text never shown is not kept without end: the oldest whole lines go first.
        size_t cut = m_line.find('\n', m_line.size() - kHeldLimit);
        m_line.erase(0, cut == std::string::npos ? m_line.size() - kHeldLimit : cut + 1);
    }
    return 0;
}

int CConsoleStreamBuf::sync()
{
    overflow(traits_type::eof());
    if (!IsShown())
        return 0;
    if (g_sink)
        g_sink(m_line);
    m_line.clear();
    return 0;
}

void SetConsoleTextSink(ConsoleTextSink sink) { g_sink = sink; }

std::ostream& AiOut() { return Stream(0).stream; }
std::ostream& EventOut() { return Stream(1).stream; }
std::ostream& GraphicsOut() { return Stream(2).stream; }
std::ostream& RpgOut() { return Stream(3).stream; }
std::ostream& UnitAcksOut() { return Stream(4).stream; }
std::ostream& NetOut() { return Stream(5).stream; }
std::ostream& AllOut() { return Stream(6).stream; }
std::ostream& UnfilteredOut() { return Stream(7).stream; }
