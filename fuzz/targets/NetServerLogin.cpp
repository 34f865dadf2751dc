// A login datagram to a game server that has a password: tag, link id, rate and the password field.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/endpoints/NetServer.h"

namespace {

// Sends one login twice to a fresh server that asks for a password, both times from the same
// address. The type byte at the front is skipped, as the handler expects a reader placed behind
// it. Seeds hold a matching password, one with a single letter changed, and a datagram cut short.
void Run(const uint8_t* data, size_t size)
{
    // With no type byte to skip, size - 1 would wrap to a huge length.
    if (size == 0)
        return;
    static const uint8_t ip[4] = {10, 0, 0, 3};
    CSharedRef<CNetServer> server(NewSharedObject<CNetServer>(1, -1));
    server->SetPassword("secret");
    const CNetAddress from = CNetAddress::FromIp(ip, 4001);
    for (int i = 0; i < 2; ++i) {
        CNetReader reader(data + 1, size - 1);
        server->OnLogin(from, reader);
    }
    server.ReleaseAndClose();
}

FuzzBytes Login(const std::string& password)
{
    FuzzBytes bytes = {4, 0x07, 0xAD, 0xC0, 0xDE, 1, 0, 0, 0, 0xD4, 0x30, 0, 0};
    // The field is always 20 bytes, zero-filled behind the password: six letters leave 14 zeros. A
    // password over 20 characters would be copied past its end.
    FuzzBytes field(20, 0);
    std::copy(password.begin(), password.end(), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
    return bytes;
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("right-password", Login("secret"));
    seeds.Add("wrong-password", Login("secreT"));
    seeds.Add("short", FuzzBytes{4, 0x07, 0xAD, 0xC0, 0xDE, 1, 0});
}

const CFuzzTarget target("NetServerLogin", Run, Seeds);

} // namespace
