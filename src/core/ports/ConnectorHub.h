// The connector of a network game: the network ports it made, one per remote peer, and those not
// yet handed to the world.
#pragma once
#include "core/ports/Connector.h"
#include "core/ports/NetPort.h"

class CConnectorHub : public CConnector {
public:
    void Reset() override;
    CCloneable* Clone() const override;
    bool IsHub() const override { return true; }
    // Appends every new port that is not dead, then forgets the new ports.
    void CollectConnections(std::vector<CSharedRef<CMessagePort>>& list) override;

    // Starts over with one port on the peer link: the port takes in what the link holds and
    // discards the whole messages already there.
    CSharedRef<CNetPort> ConnectTo(CNetPeerLink* peerLink);

    const std::vector<CSharedRef<CNetPort>>& GetPorts() const { return m_ports; }
    const std::vector<CSharedRef<CNetPort>>& GetNewPorts() const { return m_newPorts; }

private:
    friend void SyncNetPorts(CConnectorHub* hub, CNetLinkPeers* link);

    std::vector<CSharedRef<CNetPort>> m_ports;
    std::vector<CSharedRef<CNetPort>> m_newPorts;
};

// Once per tick of either world: adopts the peers of the link object that have received bytes and
// whose session the game server accepted, then pulls every port and drops those whose link is gone.
void SyncNetPorts(CConnectorHub* hub, CNetLinkPeers* link);
