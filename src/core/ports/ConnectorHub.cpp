/*
 * Turns the peer links of a network game into ports and queues the new ones for the world.
 * SyncNetPorts puts each adopted port into both lists; CollectConnections empties only the second,
 * so the first goes on serving the pulls. ConnectTo bypasses that queue and returns its port
 * directly.
 */
#include "core/ports/ConnectorHub.h"

#include <algorithm>

void CConnectorHub::Reset()
{
    m_ports.clear();
    m_newPorts.clear();
}

CCloneable* CConnectorHub::Clone() const
{
    CConnectorHub* copy = new CConnectorHub();
    copy->m_ports = m_ports;
    copy->m_newPorts = m_newPorts;
    return copy;
}

void CConnectorHub::CollectConnections(std::vector<CSharedRef<CMessagePort>>& list)
{
    for (const CSharedRef<CNetPort>& port : m_newPorts) {
        if (port.IsAlive()) {
            list.emplace_back(port);
        }
    }
    m_newPorts.clear();
}

CSharedRef<CNetPort> CConnectorHub::ConnectTo(CNetPeerLink* peerLink)
{
    m_ports.clear();
    m_newPorts.clear();
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(peerLink));
    m_ports.push_back(port);
    port->Pull();
    // Only whole messages are thrown away; the start of an unfinished one stays in the port's
    // buffer.
    CStateStream discarded;
    while (port->Receive(discarded)) {
    }
    return port;
}

void SyncNetPorts(CConnectorHub* hub, CNetLinkPeers* link)
{
    if (!hub || !IsAlive(link)) {
        return;
    }
    for (size_t i = 0; i < link->CountPeerLinks(); ++i) {
        CNetPeerLink* peerLink = link->GetPeerLink(i);
        // One link must not get two ports, which would split its byte stream between them.
        bool used = std::any_of(hub->m_ports.begin(), hub->m_ports.end(),
                                [peerLink](const CSharedRef<CNetPort>& port) { return port->GetPeerLink() == peerLink; });
        if (used || !IsAlive(peerLink) || peerLink->m_receiveBuffer.GetDataSize() == 0 ||
            !link->IsPeerLoggedIn(peerLink)) {
            continue;
        }
        CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(peerLink));
        hub->m_ports.push_back(port);
        hub->m_newPorts.push_back(port);
    }
    // Ports adopted above are pulled in the same call.
    for (const CSharedRef<CNetPort>& port : hub->m_ports) {
        port->Pull();
    }
    std::erase_if(hub->m_ports, [](const CSharedRef<CNetPort>& port) { return !port->IsConnected(); });
}
