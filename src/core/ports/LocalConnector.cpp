/*
 * Hands the stored port to the first collector and releases it, so a later call appends nothing
 * until SetConnection runs again.
 */
#include "core/ports/LocalConnector.h"

CCloneable* CLocalConnector::Clone() const
{
    CLocalConnector* copy = new CLocalConnector();
    copy->m_connection.Assign(m_connection.Get());
    return copy;
}

void CLocalConnector::CollectConnections(std::vector<CSharedRef<CMessagePort>>& list)
{
    if (m_connection) {
        list.push_back(m_connection);
        m_connection.Release();
    }
}
