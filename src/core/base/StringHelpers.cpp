/*
 * Cuts, joins and cleans texts and turns written decimal numbers into values. The two separator
 * splits share one loop, while SplitWords and the tokenizer step by CharLengthAt, so that a trail
 * byte is not taken for a blank, a quote or the start of a separator. Both number parsers first
 * reduce the text to a plain decimal prefix and convert only that. The functions that split or
 * join clear their output first and return 1 whatever the input.
 */
#include "core/base/StringHelpers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstring>

#include "core/base/CodePage.h"

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int Split(const std::string& text, CStringArray& out, char separator, bool keepEmpty)
{
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        size_t stop = end == std::string::npos ? text.size() : end;
        // Emptiness is judged before trimming: with keepEmpty off, "a,, ,b" cut at commas gives
        // "a", "" and "b".
        if (keepEmpty || stop > start)
            out.push_back(TrimWhiteSpace(text.substr(start, stop - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 1;
}

} // namespace

std::string TrimWhiteSpace(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsWhiteSpace(text[first]))
        ++first;
    // Stopping at first lets a text of nothing but white space come out empty.
    while (last > first && IsWhiteSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

int SplitString(const std::string& text, CStringArray& out, char separator)
{
    return Split(text, out, separator, true);
}

int SplitStringNoEmpty(const std::string& text, CStringArray& out, char separator)
{
    return Split(text, out, separator, false);
}

int SplitWords(const std::string& text, CStringArray& out)
{
    // A closing quote leads to InWord, not Outside, so what follows it joins the same word: a"b
    // c"d stays one word.
    enum class State { Outside, InWord, InQuotes } state = State::Outside;
    out.clear();
    std::string word;
    for (size_t i = 0; i < text.size();) {
        // A double-byte character is never a blank or a quote, whatever its trail byte.
        const size_t length = CharLengthAt(text, i);
        const char c = text[i];
        if (length == 1 && c == ' ') {
            if (state == State::InQuotes)
                word += c;
            else if (state == State::InWord) {
                if (!word.empty())
                    out.push_back(word);
                word.clear();
                state = State::Outside;
            }
        } else if (length == 1 && c == '"') {
            word += c;
            state = state == State::InQuotes ? State::InWord : State::InQuotes;
        } else {
            word.append(text, i, length);
            if (state == State::Outside)
                state = State::InWord;
        }
        i += length;
    }
    // The last word has no blank after it to store it, so it is still pending here.
    if (!word.empty())
        out.push_back(word);
    return 1;
}

int JoinStrings(std::string& out, const CStringArray& parts, char separator)
{
    out.clear();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return 1;
}

int ReplaceChar(std::string& text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
    return 1;
}

void RemoveCR(std::string& text)
{
    std::erase(text, '\r');
}

bool ReadCountedString(std::string& out, const uint8_t*& position, const uint8_t* end, uint32_t maxLength)
{
    if (position == nullptr || end < position || static_cast<size_t>(end - position) < 4)
        return false;
    // The count is little-endian: the bytes 05 01 00 00 give 261.
    uint32_t n = static_cast<uint32_t>(position[0]) | static_cast<uint32_t>(position[1]) << 8 |
                 static_cast<uint32_t>(position[2]) << 16 | static_cast<uint32_t>(position[3]) << 24;
    // The four count bytes are known to be there, so the subtraction cannot wrap, and no sum with
    // a huge n is formed that could.
    if (n >= maxLength || static_cast<size_t>(end - position) - 4 < n)
        return false;
    const char* bytes = reinterpret_cast<const char*>(position + 4);
    out.assign(bytes, strnlen(bytes, n));
    // The position moves by the full count even when a zero byte ended the text early, so that the
    // next read starts behind the block.
    position += 4 + static_cast<size_t>(n);
    return true;
}

const std::string* CTextTokenizer::First()
{
    m_position = 0;
    return Next();
}

// The separator from pos on, found only where a character starts (double-byte aware).
size_t CTextTokenizer::FindSeparator(size_t pos) const
{
    // An empty separator would match at every position and Next would never advance; without a
    // match the whole text is one piece.
    if (m_separator.empty())
        return std::string::npos;
    for (size_t i = pos; i + m_separator.size() <= m_text.size(); i += CharLengthAt(m_text, i))
        if (m_text.compare(i, m_separator.size(), m_separator) == 0)
            return i;
    return std::string::npos;
}

// The result points to m_piece, which the following call overwrites. For "a,b" cut at "," the
// position goes 0, 2, 3, giving "a", "b" and then null. Unlike SplitString, a text that ends in a
// separator gives no empty last piece, and an empty text gives null at once.
const std::string* CTextTokenizer::Next()
{
    if (m_position == static_cast<int>(m_text.size()))
        m_position = -1;
    if (m_position < 0)
        return nullptr;
    size_t found = FindSeparator(static_cast<size_t>(m_position));
    if (found != std::string::npos) {
        m_piece = m_text.substr(static_cast<size_t>(m_position), found - static_cast<size_t>(m_position));
        m_position = static_cast<int>(found + m_separator.size());
    } else {
        m_piece = m_text.substr(static_cast<size_t>(m_position));
        m_position = static_cast<int>(m_text.size());
    }
    return &m_piece;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest prefix after blanks that reads as a decimal number, without a leading '+'.
std::string DecimalPrefix(const std::string& text, bool withFraction)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string out;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        // A plus is dropped because std::from_chars does not accept one.
        if (text[i] == '-')
            out += '-';
        ++i;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while
    // "-" and "." are not.
    size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
        out += text[i];
    if (withFraction && i < text.size() && text[i] == '.') {
        out += text[i++];
        for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
            out += text[i];
    }
    if (digits == 0)
        return {};
    if (withFraction && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            exponent += text[j++];
        size_t start = j;
        for (; j < text.size() && IsDigit(text[j]); ++j)
            exponent += text[j];
        // An exponent mark without digits is left out, so "2e+" reads as 2.
        if (j > start)
            out += exponent;
    }
    return out;
}

} // namespace

int32_t ParseDecimalInt(const std::string& text)
{
    const std::string prefix = DecimalPrefix(text, false);
    if (prefix.empty())
        return 0;
    const bool negative = prefix[0] == '-';
    int64_t value = 0;
    for (char c : prefix) {
        if (!IsDigit(c))
            continue;
        // Capping at 2147483648 after each digit keeps the 64-bit product from overflowing however
        // long the number is, and still lets a negative one reach INT32_MIN.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(INT32_MAX) + 1);
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

float ParseDecimalFloat(const std::string& text)
{
    const std::string prefix = DecimalPrefix(text, true);
    if (prefix.empty())
        return 0.0f;
    double value = 0;
    auto result = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    // std::from_chars leaves value untouched on this error, so a replacement is chosen here.
    if (result.ec == std::errc::result_out_of_range)
        // Too small rounds to 0; too large is clamped below.
        value = (prefix.find("e-") != std::string::npos) ? 0.0 : (prefix[0] == '-' ? -1e300 : 1e300);
    // The clamp must come before the cast, since narrowing a double beyond float's range is
    // undefined; 1e300 becomes FLT_MAX.
    return static_cast<float>(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}
