/*
 * Reads a zero-terminated string byte by byte; on a cut stream the text keeps what was read so
 * far.
 */
#include "world/objects/ObjectStreams.h"

#include "core/streams/DataStream.h"

bool ReadCString(CDataStream& stream, std::string& text)
{
    text.clear();
    for (;;) {
        char c = 0;
        if (stream.Read(&c, 1) != 1) {
            stream.SetOk(false);
            return false;
        }
        if (c == 0)
            return true;
        text.push_back(c);
    }
}
