// TClSock: a one-shot text exchange with a server. The caller opens the
// connection and hands GetRequest the request; it goes out as soon as the
// connection can be written to, the sending direction is then shut so the
// server sees the end of the request, and the call waits, with the
// application's events running, until the server has answered and closed,
// the wait is cancelled, or RequestTimeOut passes on the program's clock.
#pragma once

#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <string>

namespace nv::comp {

class TClSock : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        None,      // no request yet
        Answered,  // the server answered and closed its side
        TimedOut,  // RequestTimeOut passed first
        Cancelled, // Cancel was set during the wait
        Refused,   // the connection was refused
        Reset,     // the connection was reset by the peer
        TooLarge,  // the reply passed MaxReplySize
        NotOpen,   // the socket was neither connected nor connecting
        Busy,      // a request was already waiting on this component
        Failed,    // any other socket error
    };

    // `clock` measures RequestTimeOut (the program's clock; the system
    // clock when null). It must outlive the component.
    explicit TClSock(nv::Clock* clock = nullptr, QObject* parent = nullptr);
    ~TClSock() override;

    // Connection properties and Active, as the application sets them.
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 0;
    void Open();  // Active := true: connects in the background
    void Close(); // Active := false
    bool Active() const;
    QTcpSocket* Socket() { return socket_; }

    int RequestTimeOut = 60000; // ms, each wait of GetRequest
    bool AppThread = true;      // kept with the settings; nothing reads it
    bool Cancel = false;        // set by the application to end a wait
    qint64 MaxReplySize = 16 * 1024 * 1024;

    // Runs the application's pending events during the wait; when empty the
    // component runs Qt's event loop in short slices itself.
    std::function<void()> Pump;

    bool GetRequest(const std::string& request);
    // The text received in the last exchange (all of it, also when the
    // exchange failed part way).
    const std::string& GetResult() const { return reply_; }
    const std::string& Result() const { return reply_; }
    Outcome LastOutcome() const { return outcome_; }
    std::string LastError() const;
    bool Waiting() const { return busy_; }

signals:
    // The end of a GetRequest (the notice the application may act on).
    void RequestNotice(int code);

private:
    void SendRequest();
    void ShutdownWhenDrained();
    void OnConnected();
    void OnReadable();
    void OnError(QAbstractSocket::SocketError error);
    void Fail(Outcome outcome);
    void StopReading();

    QTcpSocket* socket_;
    std::unique_ptr<nv::Clock> ownClock_;
    nv::Clock* clock_;
    std::string request_;
    std::string reply_;
    bool busy_ = false;
    bool pending_ = false;     // the request waits for the connection
    bool shutPending_ = false; // the sending direction is shut once drained
    bool peerClosed_ = false; // the peer closed its side in this exchange
    bool streamEnded_ = false; // the peer's side is closed (or reset) for good
    bool replyReceived_ = false;
    Outcome outcome_ = Outcome::None;
    Outcome failure_ = Outcome::None;
    // The reply is read from a second descriptor of the same connection,
    // so that a reset (ECONNRESET) is told apart from an orderly close;
    // the socket itself runs unbuffered and never reads.
    int readFd_ = -1;
    QPointer<QSocketNotifier> reader_;
};

const char* OutcomeText(TClSock::Outcome outcome);

} // namespace nv::comp
