// A disconnect datagram (type byte, then the link id) from the address of a known peer.
#include "FuzzNet.h"
#include "FuzzTarget.h"

namespace {

const uint8_t kPeerIp[4] = {10, 0, 0, 2};

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    CSharedRef<CFuzzLink> link(NewSharedObject<CFuzzLink>());
    const CNetAddress from = CNetAddress::FromIp(kPeerIp, 4000);
    link->AddClient(from, 7, g_netRate);
    CNetReader reader(data + 1, size - 1);
    link->OnDisconnect(from, reader);
    link.ReleaseAndClose();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("own-link", FuzzBytes{static_cast<uint8_t>(NetDatagramType::Disconnect), 7, 0, 0, 0});
    seeds.Add("other-link", FuzzBytes{static_cast<uint8_t>(NetDatagramType::Disconnect), 8, 0, 0, 0});
}

const CFuzzTarget target("NetLinkDisconnect", Run, Seeds);

} // namespace
