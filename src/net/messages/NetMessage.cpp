/*
 * Passes record references to the current peer, which does the encoding, and falls back to null
 * when there is none.
 */
#include "net/messages/NetMessage.h"

#include "net/link/NetPeer.h"

void CNetMessage::WriteRef(CNetWriter& writer, const CNetMessage* object)
{
    if (CNetPeer* peer = CNetPeer::GetCurrent()) {
        peer->WriteRef(writer, object);
        return;
    }
    CNetPeer::WriteNullRef(writer);
}

void CNetMessage::ReadRef(CNetReader& reader, CSharedRef<CNetMessage>& object)
{
    if (CNetPeer* peer = CNetPeer::GetCurrent()) {
        object.Assign(peer->ReadRef(reader));
        return;
    }
    // The key is consumed all the same, so the fields after it are read from the right place.
    CNetPeer::ReadRefKey(reader);
    object.Release();
}
