// A disconnect datagram (type byte, then the link id) from the address of a known peer.
#include "FuzzNet.h"
#include "FuzzTarget.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    FuzzPeerDatagram(data, size, [](CNetLink& link, const CNetAddress& from, CNetReader& reader) {
        link.OnDisconnect(from, reader);
    });
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("own-link", FuzzBytes{static_cast<uint8_t>(NetDatagramType::Disconnect), 7, 0, 0, 0});
    seeds.Add("other-link", FuzzBytes{static_cast<uint8_t>(NetDatagramType::Disconnect), 8, 0, 0, 0});
    seeds.Add("short", FuzzBytes{static_cast<uint8_t>(NetDatagramType::Disconnect), 7});
    seeds.Add("trailing", FuzzBytes{static_cast<uint8_t>(NetDatagramType::Disconnect), 7, 0, 0, 0, 1, 2, 3});
}

const CFuzzTarget target("NetLinkDisconnect", Run, Seeds);

} // namespace
