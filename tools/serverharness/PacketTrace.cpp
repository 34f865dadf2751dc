/*
 * Turns one raw packet into a line of text by following a string of field letters. DescribePacket
 * picks the table for the direction, looks up the packet's first byte in it and passes the letters
 * one by one to DescribeField, which takes the bytes from a shared CFieldReader. The reader's
 * position is the sole link between fields, so they must be read in layout order and the first
 * failed read ends the line. For example, the bytes 6, 'A', 0, 2, 0, 0, 0 sent to the server give:
 * 6 travel "A" 2.
 */
#include "serverharness/PacketTrace.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// A packet's layout after its id: i int32, b uint8, h uint16, f float32, p point, s string,
// c char[64], H uint16 count and that many strings, n int32 count and that many int32, k int32 keys up to -1, K pairs {int32, float32} up
// to -1, * the rest as a byte count.
struct SLayout {
    const char* name;
    // One letter per field, read left to right; an empty string means that nothing is expected
    // after the id.
    const char* fields;
};

const std::map<uint8_t, SLayout>& ToServer()
{
    // Ids are counted separately per direction: 8 is "party upload" here but "travel" in the other
    // table, so a packet can't be named without knowing who receives it.
    static const std::map<uint8_t, SLayout> layouts = {
        {0, {"login", "icci"}},        {1, {"leave", ""}},          {2, {"describe again", ""}},
        {3, {"use exit", "i"}},        {4, {"leave world", "i"}},   {5, {"enter world", ""}},
        {6, {"travel", "si"}},         {7, {"briefing done", "s"}}, {8, {"party upload", "*"}},
        {9, {"ready", ""}},            {16, {"pause", "b"}},        {48, {"move", "nip"}},
        {49, {"attack", "niii"}},      {50, {"use at point", "iipb"}}, {51, {"use on object", "iiib"}},
        {52, {"weapon", "ib"}},        {53, {"move mode", "ib"}},   {54, {"interact", "niiii"}},
        {56, {"unit value", "ii"}},    {57, {"leader", "ii"}},      {58, {"move together", "nip"}},
        {59, {"command flag", "ib"}},  {64, {"view point", "ff"}},  {80, {"party data", "*"}},
    };
    return layouts;
}

const std::map<uint8_t, SLayout>& ToClient()
{
    // A '*' has to be the last letter of a layout, since it takes all the bytes that are left.
    static const std::map<uint8_t, SLayout> layouts = {
        {0, {"login answer", "i"}},   {1, {"dropped", ""}},           {2, {"zone", "*"}},
        {3, {"items and spells", "*"}}, {4, {"camera", "pfi"}},       {5, {"item states", "*"}},      {6, {"items", "ibk"}},
        {7, {"mode", "ii"}},          {8, {"travel", "si"}},          {9, {"game over", ""}},
        {10, {"item removed", "i"}},  {11, {"unit ack", "ii"}},       {12, {"charges", "K"}},
        {13, {"music", "s"}},         {14, {"order feedback", "iiffif*"}}, {15, {"camera move", "ppb"}},
        {17, {"refused", "s"}},       {18, {"value", "bi"}},          {19, {"text", "s"}},
        {20, {"item charge", "if"}},  {21, {"experience", "f"}},      {22, {"weapon removed", "ii"}},
        {23, {"items cleared", ""}},  {24, {"unit experience", "if"}}, {25, {"status byte", "bi"}},
        {64, {"appear", "iiiifffssssHsi*"}}, {65, {"update", "i*"}},     {66, {"disappear", "i"}},
        {67, {"unit died", "i"}},     {80, {"effect", "ii*"}},        {81, {"effect update", "i*"}},
        {82, {"effect gone", "i"}},   {96, {"status", "binin"}},      {112, {"weather", "bh"}},
        {113, {"time", "ff"}},        {114, {"wind", "pf"}},          {115, {"fader", "*"}},
        {128, {"party", "*"}},        {129, {"named value", "sf"}},   {130, {"named value removed", "s"}},
        {131, {"party data", "*"}},
    };
    return layouts;
}

// Reads forward over bytes that it does not own, so the buffer must outlive it. The position stays
// between 0 and m_size.
class CFieldReader {
public:
    CFieldReader(const uint8_t* bytes, int size) : m_bytes(bytes), m_size(size) {}
    bool Take(void* out, int count)
    {
        // Compares against what is left before copying, so a failed read moves nothing and leaves
        // the output as it was.
        if (m_size - m_at < count)
            return false;
        // Copied instead of cast because a field can start at an unaligned address; the bytes are
        // taken in the host's order.
        std::memcpy(out, m_bytes + m_at, static_cast<size_t>(count));
        m_at += count;
        return true;
    }
    template <typename T> bool Get(T& value) { return Take(&value, sizeof value); }
    bool Text(std::string& text, int fixed)
    {
        text.clear();
        const int start = m_at;
        while (m_at < m_size && m_bytes[m_at] != 0)
            text += static_cast<char>(m_bytes[m_at++]);
        // In a fixed block without a zero the loop above may have run past the block's end, so the
        // text is trimmed and the position set back to the block's end. "Bob" in a block of 64
        // gives three characters and still moves on by 64.
        if (fixed > 0) {
            if (m_size - start < fixed)
                return false;
            text = text.substr(0, static_cast<size_t>(std::min(fixed, static_cast<int>(text.size()))));
            m_at = start + fixed;
            return true;
        }
        // Reaching the end without a zero means that the string was cut off.
        if (m_at >= m_size)
            return false;
        ++m_at;
        return true;
    }
    int Left() const { return m_size - m_at; }
    void SkipRest() { m_at = m_size; }

private:
    const uint8_t* m_bytes;
    int m_size;
    int m_at = 0;
};

// Writes one field; false when the bytes end inside it.
bool DescribeField(char kind, CFieldReader& in, std::ostringstream& out)
{
    int32_t i = 0;
    uint8_t b = 0;
    uint16_t h = 0;
    float f = 0;
    std::string text;
    switch (kind) {
    case 'i':
        // The comma makes the result true after writing; nothing is written if the read fails.
        return in.Get(i) && (out << ' ' << i, true);
    case 'b':
        // Without the cast the stream would print the byte as a character.
        return in.Get(b) && (out << ' ' << static_cast<int>(b), true);
    case 'h':
        return in.Get(h) && (out << ' ' << h, true);
    case 'f':
        return in.Get(f) && (out << ' ' << f, true);
    case 'p': {
        float p[3];
        if (!in.Take(p, sizeof p))
            return false;
        out << " (" << p[0] << ' ' << p[1] << ' ' << p[2] << ')';
        return true;
    }
    case 's':
    case 'c':
        if (!in.Text(text, kind == 'c' ? 64 : 0))
            return false;
        out << " \"" << text << '"';
        return true;
    case 'H': {
        if (!in.Get(h))
            return false;
        out << " [";
        // Strings vary in length, so the count can't be checked beforehand; a count that is too
        // high ends at the first string without its zero.
        for (uint16_t n = 0; n < h; ++n) {
            if (!in.Text(text, 0))
                return false;
            out << (n > 0 ? " " : "") << text;
        }
        out << ']';
        return true;
    }
    case 'n': {
        // With 10 bytes left a count of 2 passes and 3 fails, as 10 / 4 is 2. After this check the
        // reads in the loop can't fail, and dividing avoids the overflow that i * 4 could have.
        if (!in.Get(i) || i < 0 || i > in.Left() / 4)
            return false;
        out << " [";
        for (int32_t n = 0; n < i; ++n) {
            int32_t key = 0;
            in.Get(key);
            out << (n > 0 ? " " : "") << key;
        }
        out << ']';
        return true;
    }
    case 'k':
    case 'K':
        out << " [";
        for (bool first = true;; first = false) {
            if (!in.Get(i))
                return false;
            // Tested before the float is read, because the closing -1 of a 'K' list has none. The
            // pairs 7, 0.5 and then -1 print as [7:0.5].
            if (i == -1)
                break;
            out << (first ? "" : " ") << i;
            if (kind == 'K') {
                if (!in.Get(f))
                    return false;
                out << ':' << f;
            }
        }
        out << ']';
        return true;
    default:
        out << " <" << in.Left() << " bytes>";
        // Leaves nothing over, so DescribePacket adds no count of extra bytes.
        in.SkipRest();
        return true;
    }
}

} // namespace

std::string DescribePacket(PacketDirection direction, const uint8_t* bytes, int size)
{
    std::ostringstream out;
    if (size < 1)
        return "<empty>";
    const auto& layouts = direction == PacketDirection::ToServer ? ToServer() : ToClient();
    const uint8_t id = bytes[0];
    auto found = layouts.find(id);
    out << static_cast<int>(id);
    if (found == layouts.end()) {
        out << " <unknown, " << size - 1 << " bytes>";
        return out.str();
    }
    out << ' ' << found->second.name;
    CFieldReader in(bytes + 1, size - 1);
    for (const char* kind = found->second.fields; *kind != 0; ++kind) {
        // Later fields have no known start once one is cut short. What was already written stays,
        // such as an opened list without its bracket.
        if (!DescribeField(*kind, in, out)) {
            out << " <cut short>";
            return out.str();
        }
    }
    // A packet longer than its layout is still described, with the surplus counted.
    if (in.Left() > 0)
        out << " +" << in.Left() << " bytes";
    return out.str();
}
