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
    // A filtered category leaves its text where it is: the put area keeps the first 1024 bytes
    // written while it is off, which go out with its next message once it is switched on; what
    // is written beyond them is dropped.
    if (!IsShown())
        return 0;
    m_line.append(pbase(), static_cast<size_t>(pptr() - pbase()));
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        m_line += traits_type::to_char_type(c);
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return 0;
}

int CConsoleStreamBuf::sync()
{
    overflow(traits_type::eof());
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
