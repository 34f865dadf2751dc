// A whole update datagram (type byte, sequence, acknowledgements, stream chunk, records) from the
// address of a known peer; the link reads it as its receive loop does.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/LinkHarness.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    FuzzPeerDatagram(data, size, [](CNetLink& link, const CNetAddress& from, CNetReader& reader) {
        link.OnUpdate(from, reader);
    });
}

void Seeds(CFuzzSeeds& seeds)
{
    using nettest::CCraftedRecord;
    using nettest::ChatPayload;
    using nettest::UpdateDatagram;
    const uint8_t chat = static_cast<uint8_t>(NetMessageClass::Chat);
    seeds.Add("chat-add", UpdateDatagram(1, {{true, chat, 1, ChatPayload("hello")}}));
    seeds.Add("chat-update-remove", UpdateDatagram(2, {{true, chat, 1, ChatPayload("again")}, {false, chat, 1, {}}}));
    seeds.Add("stream-chunk", UpdateDatagram(3, {}, nettest::Bytes{4, 0, 0, 0, 'p', 'o', 'r', 't'}, 0));
}

const CFuzzTarget target("NetLinkUpdate", Run, Seeds);

} // namespace
