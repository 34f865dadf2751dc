// A world's source of connections: the local connector of a single-player game or the hub of the
// network ports of a network game. The world collects new message ports from it.
#pragma once
#include <vector>

#include "core/ports/MessagePort.h"
#include "core/objects/SharedObject.h"

class CConnector : public CCloneable {
public:
    // Reset closes the connector: it lets go of every port it holds.
    virtual bool IsHub() const = 0;
    // Appends the ports not yet handed out to the list (with one more count each).
    virtual void CollectConnections(std::vector<CSharedRef<CMessagePort>>& list) = 0;
};
