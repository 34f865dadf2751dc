/*
 * Exercises addresses, datagram sockets and the polled TCP request socket on the real loopback
 * interface, in a single thread. The tested sockets do not wait, but the accept and recv calls on
 * the listener's side do, so the order of steps matters: whatever such a call waits for has to be
 * under way before it is made. PollUntil drives a CTcpSocket forward, as its state advances when
 * it is polled.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/NetTestSupport.h"
#include "net/sockets/TcpSocket.h"
#include "net/sockets/UdpSocket.h"

using namespace nettest;

namespace {

CNetAddress Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int port = 0)
{
    const uint8_t ip[4] = {a, b, c, d};
    return CNetAddress::FromIp(ip, static_cast<uint16_t>(port));
}

} // namespace

TEST(NetAddressTest, ParsesHostAndPortText)
{
    struct Case {
        const char* text;
        const char* formatted;
    };
    // The default port 8000 applies only where there is no colon; a colon with nothing behind it
    // gives port 0. Digits are read up to the first other character, so 12x gives 12.
    const Case cases[] = {
        {"10.0.0.5:8888", "10.0.0.5:8888"},
        {"10.0.0.5", "10.0.0.5:8000"},
        {"10.0.0.5:", "10.0.0.5:0"},
        {"10.0.0.5:12x", "10.0.0.5:12"},
        {"localhost:77", "127.0.0.1:77"},
    };
    for (const Case& c : cases) {
        CNetAddress address;
        ASSERT_TRUE(address.Parse(c.text, 8000)) << c.text;
        EXPECT_EQ(FormatNetAddressText(address), c.formatted) << c.text;
        EXPECT_EQ(address, Ip(address.GetIp()[0], address.GetIp()[1], address.GetIp()[2], address.GetIp()[3], address.GetPort()));
    }
}

TEST(NetAddressTest, HasTheSixteenByteSocketLayout)
{
    CNetAddress address;
    ASSERT_TRUE(address.Parse("192.168.1.7:8888", 0));
    // The family 2 comes first, then the port with its high byte first (8888 is 0x22B8), the four
    // address bytes and eight zeros.
    const Bytes expected = {2, 0, 0x22, 0xB8, 192, 168, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(address.bytes, address.bytes + 16), expected);
}

TEST(NetAddressTest, AllOnesIsNotADottedAddressAndUnknownHostsFail)
{
    uint8_t ip[4];
    EXPECT_FALSE(platform::ParseDottedAddress("255.255.255.255", ip));
    CNetAddress address;
    // The invalid domain is reserved and does not resolve, so the result does not depend on the
    // network the test runs in.
    EXPECT_FALSE(address.Parse("no-such-host.invalid:1", 0));
}

TEST(UdpSocketTest, LocalNetworksFollowTheAddressClass)
{
    struct Case {
        CNetAddress host;
        CNetAddress broadcast;
    };
    // The first number picks the class and with it the part that is kept: one number for 10, two
    // for 172 and three for 192, with the rest set to 255. The loopback address and 230, a
    // multicast address, come back unchanged.
    const Case cases[] = {
        {Ip(192, 168, 1, 7), Ip(192, 168, 1, 255, 9)},
        {Ip(10, 1, 2, 3), Ip(10, 255, 255, 255, 9)},
        {Ip(172, 16, 4, 5), Ip(172, 16, 255, 255, 9)},
        {Ip(127, 0, 0, 1), Ip(127, 0, 0, 1, 9)},
        {Ip(230, 1, 2, 3), Ip(230, 1, 2, 3, 9)},
    };
    CUdpSocket socket;
    for (const Case& c : cases) {
        socket.SetLocalHostAddress(c.host.GetIp());
        CNetAddress broadcast;
        ASSERT_TRUE(socket.GetBroadcastAddress(0, 9, broadcast));
        EXPECT_EQ(FormatNetAddressText(broadcast), FormatNetAddressText(c.broadcast));
        // One host address gives one local network, so index 1 is already past the end.
        EXPECT_FALSE(socket.GetBroadcastAddress(1, 9, broadcast));
    }
}

TEST(UdpSocketTest, LocalAddressesAreThoseOfTheLocalNetwork)
{
    CUdpSocket socket;
    socket.SetLocalHostAddress(Ip(192, 168, 1, 7).GetIp());
    EXPECT_TRUE(socket.IsLocalAddress(Ip(192, 168, 1, 200, 5)));
    // Loopback counts as local even though the host address lies in another network.
    EXPECT_TRUE(socket.IsLocalAddress(Ip(127, 0, 0, 1)));
    EXPECT_FALSE(socket.IsLocalAddress(Ip(192, 168, 2, 1)));

    socket.SetLocalHostAddress(Ip(127, 0, 0, 1).GetIp());
    EXPECT_TRUE(socket.IsLocalAddress(Ip(127, 0, 0, 1)));
    EXPECT_FALSE(socket.IsLocalAddress(Ip(127, 0, 0, 2)));
    EXPECT_FALSE(socket.IsLocalAddress(Ip(192, 168, 1, 200)));
}

TEST(UdpSocketTest, ExchangesDatagramsWithoutBlocking)
{
    CUdpSocket a;
    CUdpSocket b;
    const int portB = FreeUdpPort();
    ASSERT_TRUE(a.Open(0));
    ASSERT_TRUE(b.Open(portB));
    EXPECT_EQ(b.GetLocalPort(), portB);
    // Port 0 is bound at once: its port is known before anything is sent.
    EXPECT_GT(a.GetLocalPort(), 0);

    CMemBufferStream received;
    CNetAddress from;
    EXPECT_FALSE(b.ReceiveFrom(from, received)); // nothing waiting: no wait either

    ASSERT_TRUE(a.SendTo(Loopback(portB), Stream({1, 2, 3})));
    ASSERT_TRUE(a.SendTo(Loopback(portB), Stream({})));
    ASSERT_TRUE(b.ReceiveFrom(from, received));
    EXPECT_EQ(Content(received), (Bytes{1, 2, 3}));
    EXPECT_EQ(received.GetOffset(), 0u);
    EXPECT_EQ(from, Loopback(a.GetLocalPort()));
    ASSERT_TRUE(b.ReceiveFrom(from, received));
    // An empty datagram is still received, with true and no data; false is kept for when nothing
    // is waiting, as on the next line.
    EXPECT_EQ(received.GetDataSize(), 0u);
    EXPECT_FALSE(b.ReceiveFrom(from, received));

    // A datagram longer than 2048 bytes is read as its first 2048.
    ASSERT_TRUE(a.SendTo(Loopback(portB), Stream(Bytes(3000, 7))));
    ASSERT_TRUE(b.ReceiveFrom(from, received));
    // The other 952 bytes are dropped with the datagram and do not show up in a later read.
    EXPECT_EQ(received.GetDataSize(), CUdpSocket::kMaxDatagram);
}

TEST(UdpSocketTest, ABusyPortCannotBeOpened)
{
    CUdpSocket a;
    CUdpSocket b;
    const int port = FreeUdpPort();
    ASSERT_TRUE(a.Open(port));
    EXPECT_FALSE(b.Open(port));
    // A failed Open leaves the socket closed, not half set up.
    EXPECT_FALSE(b.IsOpen());
}

namespace {

// A listening TCP socket of the test, standing in for the master server.
class CListener {
public:
    // The address starts out zeroed, so the bind asks for port 0 and the system picks a free one,
    // which getsockname then reports. Once listen has run, a client can connect before Accept is
    // called.
    CListener()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_Socket, 4);
        socklen_t length = sizeof address;
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
    ~CListener() { close(m_Socket); }
    // Waits until a connection is there. The caller owns the returned descriptor and has to close
    // it.
    int Accept() { return accept(m_Socket, nullptr, nullptr); }
    int GetPort() const { return m_Port; }

private:
    int m_Socket;
    int m_Port;
};

// Polls up to 2000 times with a millisecond between, so it gives up after some two seconds. It
// returns the state actually reached, which lets the caller's check show where the socket got
// stuck.
int PollUntil(CTcpSocket& socket, int state)
{
    for (int i = 0; i < 2000 && socket.Poll() != state; ++i) {
        usleep(1000);
    }
    return socket.GetState();
}

} // namespace

TEST(TcpSocketTest, SendsTheRequestAndCollectsTheReplyUntilTheServerCloses)
{
    CListener listener;
    CTcpSocket socket(Loopback(listener.GetPort()));
    EXPECT_EQ(socket.GetState(), CTcpSocket::kConnecting);
    const uint8_t request[4] = {1, 2, 3, 4};
    socket.GetSendBuffer().WriteFast(request, 4);
    // Accept is called before the first Poll and does not hang, because the constructor has
    // already started the connection.
    int server = listener.Accept();
    ASSERT_GE(server, 0);
    ASSERT_EQ(PollUntil(socket, CTcpSocket::kConnected), CTcpSocket::kConnected);

    uint8_t got[4] = {};
    // Nobody polls the socket while this waits for four bytes, so the request must have left
    // during the polls that reached kConnected.
    ASSERT_EQ(recv(server, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(Bytes(got, got + 4), Bytes(request, request + 4));
    const Bytes reply(5000, 0x5A);
    ASSERT_EQ(send(server, reply.data(), reply.size(), 0), 5000);
    // The close is what marks the end of the reply; until then the socket has no reason to finish.
    close(server);

    ASSERT_EQ(PollUntil(socket, CTcpSocket::kFinished), CTcpSocket::kFinished);
    EXPECT_EQ(Content(socket.GetReceiveBuffer()), reply);
    // Polling a finished socket again leaves its state as it is.
    EXPECT_EQ(socket.Poll(), CTcpSocket::kFinished);
}

TEST(TcpSocketTest, AServerThatClosesAtOnceFinishesWithNothing)
{
    CListener listener;
    CTcpSocket socket(Loopback(listener.GetPort()));
    close(listener.Accept());
    EXPECT_EQ(PollUntil(socket, CTcpSocket::kFinished), CTcpSocket::kFinished);
    EXPECT_EQ(socket.GetReceiveBuffer().GetDataSize(), 0u);
}

TEST(TcpSocketTest, ARefusedConnectionFails)
{
    int port;
    {
        // The listener lives just long enough to learn a port. Its destructor closes the socket at
        // the end of the block, so the connection below finds nobody listening there.
        CListener listener;
        port = listener.GetPort();
    }
    CTcpSocket socket(Loopback(port));
    EXPECT_EQ(PollUntil(socket, CTcpSocket::kFailed), CTcpSocket::kFailed);
}
