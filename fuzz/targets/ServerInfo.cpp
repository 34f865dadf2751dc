// A server's info reply, as the multiplayer server list reads it.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/messages/ServerInfoMessage.h"

namespace {

// Reads the input into an info message and, if the reader did not fail, encodes the message again.
// The seeds are made by that same encoder, from a message with a few fields set, an untouched one
// and one with large values.
void Run(const uint8_t* data, size_t size)
{
    CSharedRef<CServerInfoMessage> info(NewSharedObject<CServerInfoMessage>());
    CNetReader reader(data, size);
    info->Read(reader);
    // A failed read may leave the message only partly filled, so it is not encoded.
    if (!reader.HasFailed())
        FuzzNetEncode(*info);
}

void Seeds(CFuzzSeeds& seeds)
{
    CSharedRef<CServerInfoMessage> info(NewSharedObject<CServerInfoMessage>());
    info->m_Name = "Island";
    info->m_SessionKind = 2;
    info->m_MaxPlayers = 8;
    info->m_PasswordRequired = 1;
    seeds.Add("island", FuzzNetEncode(*info));
    CSharedRef<CServerInfoMessage> plain(NewSharedObject<CServerInfoMessage>());
    seeds.Add("default", FuzzNetEncode(*plain));
    CSharedRef<CServerInfoMessage> full(NewSharedObject<CServerInfoMessage>());
    full->m_Name = std::string(200, 'n');
    full->m_SessionKind = 3;
    // 255 is the largest value one byte can hold.
    full->m_MaxPlayers = 255;
    seeds.Add("long-name", FuzzNetEncode(*full));
}

const CFuzzTarget target("ServerInfo", Run, Seeds);

} // namespace
