// The connector of a single-player game: it holds the server world's end of the local port pair
// and hands it out once.
#pragma once
#include "core/ports/Connector.h"

class CLocalConnector : public CConnector {
public:
    void Reset() override { m_connection.Release(); }
    CCloneable* Clone() const override;
    bool IsHub() const override { return false; }
    void CollectConnections(std::vector<CSharedRef<CMessagePort>>& list) override;

    void SetConnection(CMessagePort* port) { m_connection.Assign(port); }
    CMessagePort* GetConnection() const { return m_connection.Get(); }

private:
    CSharedRef<CMessagePort> m_connection;
};
