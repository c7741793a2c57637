// TClSock against a peer that is not Qt: a small server of plain POSIX
// sockets in its own process (SockPeer.cpp) plays each behaviour of the
// other end.
#include "ClientSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using nv::comp::TClSock;
using Outcome = TClSock::Outcome;

namespace {

class Peer {
public:
    explicit Peer(const char* mode)
    {
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(NV_SOCK_PEER, {mode});
        // Generous: on a loaded machine a process may take seconds to start.
        if (proc_.waitForReadyRead(60000))
            port_ = quint16(proc_.readLine().trimmed().toUInt());
        if (port_ == 0)
            ADD_FAILURE() << "the peer (" << mode << ") did not start";
    }
    ~Peer()
    {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    quint16 Port() const { return port_; }

private:
    QProcess proc_;
    quint16 port_ = 0;
};

// Runs `clock` ten times faster than real time, so a 3000 ms time-out takes
// 300 ms and a 30000 ms one 3 s; the floors and ceilings below are real time,
// wide enough for a loaded machine. A request that must be answered gets at
// least 3 s of real time: a starved peer on a loaded machine is slow, not
// silent.
struct Exchange {
    explicit Exchange(uint32_t startTick = 1000) : clock(10.0, startTick), sock(&clock) {}
    nv::ScaledClock clock;
    TClSock sock;
    int notices = 0;
};

std::unique_ptr<Exchange> Connected(quint16 port, int timeout = 30000, uint32_t startTick = 1000)
{
    auto ex = std::make_unique<Exchange>(startTick);
    ex->sock.Port = port;
    ex->sock.RequestTimeOut = timeout;
    QObject::connect(&ex->sock, &TClSock::RequestNotice, [p = ex.get()](int code) {
        EXPECT_EQ(code, 101);
        ++p->notices;
    });
    ex->sock.Open();
    return ex;
}

TEST(ClientSocket, AnswerAfterTheEndOfTheRequest)
{
    Peer peer("answer");
    ASSERT_NE(peer.Port(), 0);
    auto ex = Connected(peer.Port());
    // Asked right after opening: the request waits for the connection, and
    // the server only answers once it has seen the end of the request.
    EXPECT_TRUE(ex->sock.GetRequest("hello"));
    EXPECT_EQ(ex->sock.Result(), "reply:hello");
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::Answered);
    EXPECT_EQ(ex->notices, 1);
}

TEST(ClientSocket, ReplyInThreeDelayedPiecesIsGatheredWhole)
{
    Peer peer("pieces");
    auto ex = Connected(peer.Port(), 30000);
    EXPECT_TRUE(ex->sock.GetRequest("q"));
    EXPECT_EQ(ex->sock.Result(), "one,two,three");
}

TEST(ClientSocket, PeerThatStaysOpenIsNoAnswer)
{
    Peer peer("open");
    auto ex = Connected(peer.Port());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ex->sock.GetRequest("abc"));
    EXPECT_GE(t.elapsed(), 2800);
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::TimedOut);
    EXPECT_EQ(ex->sock.Result(), "reply:abc") << "the partial text is kept";
    EXPECT_EQ(ex->notices, 1);
}

TEST(ClientSocket, PeerThatNeverAnswersTimesOut)
{
    Peer peer("silent");
    auto ex = Connected(peer.Port(), 3000);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ex->sock.GetRequest("abc"));
    EXPECT_GE(t.elapsed(), 280);
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::TimedOut);
    EXPECT_EQ(ex->sock.Result(), "");
}

TEST(ClientSocket, RefusedEndsTheWaitAtOnce)
{
    quint16 port = 0;
    {
        QTcpServer probe; // a port that nobody listens on any more
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto ex = Connected(port, 60000);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ex->sock.GetRequest("abc"));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::Refused);
}

TEST(ClientSocket, ResetIsAFailureWithThePartialText)
{
    Peer peer("reset");
    auto ex = Connected(peer.Port(), 60000);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ex->sock.GetRequest("abc"));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::Reset);
    EXPECT_EQ(ex->sock.Result(), "partial");
}

TEST(ClientSocket, CancelEndsTheWait)
{
    Peer peer("silent");
    auto ex = Connected(peer.Port(), 60000);
    // Tied to the socket, so that it cannot fire into a later test.
    QTimer::singleShot(100, &ex->sock, [&] { ex->sock.Cancel = true; });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ex->sock.GetRequest("abc"));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::Cancelled);
    EXPECT_TRUE(ex->sock.Cancel) << "cleared by the next start, not by the end";
}

TEST(ClientSocket, AlreadyConnectedSocketSendsAtOnce)
{
    Peer peer("answer");
    auto ex = Connected(peer.Port());
    ASSERT_TRUE(ex->sock.Socket()->waitForConnected(5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ex->sock.GetRequest("late"));
    EXPECT_EQ(ex->sock.Result(), "reply:late");
}

TEST(ClientSocket, OneMebibyteRequestGoesOutWhole)
{
    Peer peer("size");
    auto ex = Connected(peer.Port(), 30000);
    std::string big(1 << 20, 'a');
    big.replace(big.size() - 8, 8, "12345678");
    EXPECT_TRUE(ex->sock.GetRequest(big));
    EXPECT_EQ(ex->sock.Result(), "1048576:12345678");
}

TEST(ClientSocket, StartTickNearTheWrap)
{
    Peer peer("silent");
    auto ex = Connected(peer.Port(), 3000, 0xFFFFFFFFu - 500);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ex->sock.GetRequest("abc"));
    EXPECT_GE(t.elapsed(), 280) << "the wrap did not end the wait early";
    EXPECT_LT(t.elapsed(), 5000) << "nor made it last much longer";
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::TimedOut);
}

TEST(ClientSocket, NestedRequestIsRefused)
{
    Peer peer("pieces");
    auto ex = Connected(peer.Port(), 30000);
    bool nested = true;
    QTimer::singleShot(50, &ex->sock, [&] { nested = ex->sock.GetRequest("again"); });
    EXPECT_TRUE(ex->sock.GetRequest("first"));
    EXPECT_FALSE(nested);
    EXPECT_EQ(ex->sock.Result(), "one,two,three");
}

TEST(ClientSocket, ReplyHasASizeCap)
{
    Peer peer("flood");
    auto ex = Connected(peer.Port(), 30000);
    ex->sock.MaxReplySize = 100000;
    EXPECT_FALSE(ex->sock.GetRequest("x"));
    EXPECT_EQ(ex->sock.LastOutcome(), Outcome::TooLarge);
    EXPECT_EQ(ex->sock.Result().size(), 100000u);
}

TEST(ClientSocket, SocketNeverOpened)
{
    nv::ManualClock clock;
    TClSock sock(&clock);
    EXPECT_FALSE(sock.GetRequest("x"));
    EXPECT_EQ(sock.LastOutcome(), Outcome::NotOpen);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
