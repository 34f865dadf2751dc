/*
 * Formats error messages and reports them as fatal. ReportError and ReportDXError build the text
 * with FormatWinV and hand it to ShowReport, which shows it, calls the hook, counts it, and then
 * throws or ends the process. The setters at the end change the globals that ShowReport reads, so
 * they must be called before the report they are meant to affect.
 */
#include "core/base/ReportError.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/DDrawTypes.h"
#include "platform/MessageBox.h"

namespace {

// Counts a terminator, so formatted text has at most 1023 characters.
constexpr size_t kReportBufferSize = 1024;

int g_reportCount = 0;
ReportHook g_reportHook = nullptr;
ErrorBoxFunction g_errorBox = nullptr;
bool g_throwReports = false;

// Appends one converted field with the width, precision and flags of the format.
void AppendField(std::string& out, std::string body, bool leftAlign, bool zeroPad, int width, bool numeric)
{
    // The width is a minimum: a longer body is never cut.
    if (width > 0 && static_cast<int>(body.size()) < width) {
        size_t pad = static_cast<size_t>(width) - body.size();
        if (leftAlign)
            body.append(pad, ' ');
        else if (zeroPad && numeric) {
            // Zeros go between the sign and the digits, so "%05d" of -5 gives "-0005". Left
            // alignment wins over zero padding.
            size_t signLen = (!body.empty() && body[0] == '-') ? 1 : 0;
            body.insert(signLen, pad, '0');
        } else
            body.insert(0, pad, ' ');
    }
    out += body;
}

// The digits come out lowest first and are turned round at the end. The do loop gives "0" for
// zero, and 32 places are plenty for the 20 decimal digits of a 64-bit value.
std::string Digits(unsigned long long value, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[32];
    size_t n = 0;
    do {
        buffer[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    std::string s;
    while (n > 0)
        s += buffer[--n];
    return s;
}

} // namespace

// The arguments must match the format in type and order, since each conversion takes its own from
// args. The caller starts and ends the list. A null format gives an empty text.
std::string FormatWinV(const char* format, va_list args)
{
    std::string out;
    if (format == nullptr)
        return out;
    // The length is tested only between pieces, so one long field can overshoot; the cut at the
    // end restores the limit.
    for (const char* p = format; *p != 0 && out.size() < kReportBufferSize - 1; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == 0)
            break;
        bool leftAlign = false, zeroPad = false, prefix = false;
        // Flags come in any order. A leading '0' is taken here, so "%08X" means zero padding and a
        // width of 8.
        for (;; ++p) {
            if (*p == '-')
                leftAlign = true;
            else if (*p == '0')
                zeroPad = true;
            else if (*p == '#')
                prefix = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        // -1 means that none was given, which differs from 0: "%.s" prints nothing of its string,
        // "%s" all of it.
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9')
                precision = precision * 10 + (*p++ - '0');
        }
        // 'h' is skipped without effect on the argument, because a short is passed as an int in a
        // variable argument list.
        bool isLong = false;
        if (*p == 'l' || *p == 'h') {
            isLong = *p == 'l';
            ++p;
        }
        // A format that ends inside a conversion ends the text; reading on would pass its end.
        if (*p == 0)
            break;
        switch (*p) {
        case 'd':
        case 'i': {
            long long v = isLong ? va_arg(args, long) : va_arg(args, int);
            // Negated as unsigned, because the lowest negative value has no positive counterpart
            // and negating it as signed would overflow.
            unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            std::string body = Digits(magnitude, 10, false);
            // Precision pads the digits before the sign is added: "%.3d" of -5 gives "-005".
            if (precision > static_cast<int>(body.size()))
                body.insert(0, static_cast<size_t>(precision) - body.size(), '0');
            if (v < 0)
                body.insert(0, 1, '-');
            AppendField(out, body, leftAlign, zeroPad, width, true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
            unsigned base = *p == 'u' ? 10 : 16;
            std::string body = Digits(v, base, *p == 'X');
            if (precision > static_cast<int>(body.size()))
                body.insert(0, static_cast<size_t>(precision) - body.size(), '0');
            // Added after the precision's zeros, so "%#.4x" of 255 gives "0x00ff". Zero gets no
            // prefix.
            if (prefix && base == 16 && v != 0)
                body.insert(0, *p == 'X' ? "0X" : "0x");
            AppendField(out, body, leftAlign, zeroPad, width, true);
            break;
        }
        case 'p': {
            auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            std::string body = Digits(v, 16, true);
            // Fills up to 16 upper-case digits, with no "0x" in front.
            body.insert(0, 16 - std::min<size_t>(16, body.size()), '0');
            AppendField(out, body, leftAlign, zeroPad, width, false);
            break;
        }
        case 'c':
        case 'C':
            // Read as int, because a char is widened to int in a variable argument list.
            AppendField(out, std::string(1, static_cast<char>(va_arg(args, int))), leftAlign, zeroPad, width, false);
            break;
        case 's':
        case 'S': {
            const char* s = va_arg(args, const char*);
            std::string body = s ? s : "(null)";
            // Cut only after the whole string was copied, so the argument needs its terminator
            // even when a precision is given.
            if (precision >= 0 && static_cast<int>(body.size()) > precision)
                body.resize(static_cast<size_t>(precision));
            AppendField(out, body, leftAlign, zeroPad, width, false);
            break;
        }
        default:
            // Unknown conversions (and "%%") copy the character itself.
            out += *p;
            break;
        }
    }
    if (out.size() > kReportBufferSize - 1)
        out.resize(kReportBufferSize - 1);
    return out;
}

std::string FormatWin(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatWinV(format, args);
    va_end(args);
    return s;
}

namespace {

// The order matters: box and hook come before the throw or exit, so both see the report in either
// case. The count is raised first too, so a handler that catches CFatalReport finds this report in
// GetReportCount.
int ShowReport(const std::string& text)
{
    if (g_errorBox)
        g_errorBox(text.c_str(), MB_ICONERROR);
    else
        platform::MessageBox(text, "Brantovelle", MB_ICONERROR);
    if (g_reportHook)
        g_reportHook(text.c_str());
    ++g_reportCount;
    if (g_throwReports)
        throw CFatalReport(text);
    // The count was raised just above, so without the throw setting the first report already ends
    // the process. std::exit still runs the exit handlers and the destructors of static objects.
    if (g_reportCount >= 1)
        std::exit(-1);
    return 0;
}

} // namespace

int ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatWinV(format, args);
    va_end(args);
    return ShowReport(text);
}

int ReportDXError(HRESULT code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatWinV(format, args);
    va_end(args);
    // Built apart from the message: the message may already be near its own limit.
    char codeText[32];
    std::snprintf(codeText, sizeof codeText, " (0x%.8X) ", static_cast<unsigned>(code));
    // The code and its text are joined on after the formatting limit, so a long message cannot
    // push them out.
    return ShowReport(message + codeText + GetDXErrorText(code));
}

namespace {

// The texts are string literals, so the pointers that GetDXErrorText returns stay valid and are
// not freed.
struct DXErrorText {
    HRESULT code;
    const char* text;
};

// The result codes that our display, input and sound layers can give, with their texts.
constexpr DXErrorText kDXErrorTexts[] = {
    {E_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation.\n"},
    {E_INVALIDARG, "One or more of the parameters passed to the function are incorrect.\n"},
    {E_NOTIMPL, "Action not supported.\n"},
    {E_FAIL, "Generic failure.\n"},
    {E_ACCESSDENIED, "Another application has a higher priority level, preventing this call from succeeding\n"},
    {static_cast<HRESULT>(0x8007000Cu), "The operation cannot be performed unless the device is acquired\n"},
    {static_cast<HRESULT>(0x80070015u), "This object has not been initialized\n"},
    {static_cast<HRESULT>(0x8007001Eu), "Access to the input device has been lost. It must be reacquired\n"},
    // The scene codes as the device answers them, so that a report names what the device said.
    {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE\n"},
    {D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE\n"},
    {D3DERR_SCENE_END_FAILED, "D3DERR_SCENE_END_FAILED\n"},
};

} // namespace

// Never null: a code outside the table gets the general text, so callers can append the result
// unchecked.
const char* GetDXErrorText(HRESULT code)
{
    for (const DXErrorText& entry : kDXErrorTexts)
        if (entry.code == code)
            return entry.text;
    return "Unrecognized error value.\n";
}

// Null brings back the platform's message box.
void SetErrorBoxFunction(ErrorBoxFunction function) { g_errorBox = function; }
void SetReportHook(ReportHook hook) { g_reportHook = hook; }
void SetFatalReportsThrow(bool on) { g_throwReports = on; }
int GetReportCount() { return g_reportCount; }
