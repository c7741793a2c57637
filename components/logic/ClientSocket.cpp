/*
 * Runs one request and reply over a QTcpSocket while keeping the application's events running.
 * Open starts a background connect. GetRequest stores the request and sends it at once, or from
 * OnConnected when the connect is still under way. ShutdownWhenDrained shuts the sending side once
 * the write buffer is empty, being called from SendRequest and again on each bytesWritten.
 * GetRequest then loops, running events, until one of these happens: Fail records an error,
 * OnReadable sees the peer close, Cancel is set, or the time-out passes. OnReadable reads the
 * reply from a duplicated descriptor through a QSocketNotifier, and busy_ keeps a second request
 * out while one is waiting.
 */
#include "ClientSocket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nv::comp {

const char* OutcomeText(TClSock::Outcome o)
{
    switch (o) {
    case TClSock::Outcome::None: return "no request";
    case TClSock::Outcome::Answered: return "answered";
    case TClSock::Outcome::TimedOut: return "no complete reply within the time-out";
    case TClSock::Outcome::Cancelled: return "cancelled";
    case TClSock::Outcome::Refused: return "connection refused";
    case TClSock::Outcome::Reset: return "connection reset by the peer";
    case TClSock::Outcome::TooLarge: return "reply too large";
    case TClSock::Outcome::NotOpen: return "socket not open";
    case TClSock::Outcome::Busy: return "a request is already waiting";
    case TClSock::Outcome::Failed: return "socket error";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

TClSock::TClSock(nv::Clock* clock, QObject* parent)
    : QObject(parent), socket_(new QTcpSocket(this)), clock_(clock)
{
    if (!clock_) {
        // With no clock given, the component owns a system clock so that clock_ is never null.
        ownClock_ = std::make_unique<nv::SystemClock>();
        clock_ = ownClock_.get();
    }
    connect(socket_, &QTcpSocket::connected, this, &TClSock::OnConnected);
    // Each drained chunk gives the pending shutdown another chance, so the shutdown happens right
    // after the last byte leaves.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { ShutdownWhenDrained(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, &TClSock::OnError);
}

TClSock::~TClSock() { StopReading(); }

void TClSock::Open()
{
    // Only an unconnected socket starts a connect; a call while connecting or connected does
    // nothing.
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        return;
    StopReading();
    // A new connection starts with its stream open, so Active reports it once Qt connects.
    streamEnded_ = false;
    socket_->connectToHost(Host, Port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void TClSock::Close()
{
    // The notifier and the duplicate descriptor go first, so no read runs against a socket being
    // aborted.
    StopReading();
    socket_->abort();
}

bool TClSock::Active() const
{
    // Qt may still report ConnectedState after the peer has closed, because the socket itself
    // never reads; streamEnded_ covers that case.
    return socket_->state() == QAbstractSocket::ConnectedState && !streamEnded_;
}

std::string TClSock::LastError() const
{
    // Only a plain socket error takes Qt's text; every other outcome has a fixed text.
    if (outcome_ == Outcome::Failed)
        return socket_->errorString().toStdString();
    return OutcomeText(outcome_);
}

void TClSock::StopReading()
{
    // The notifier is removed before its descriptor is closed; deleting through the QPointer
    // leaves it null, and deleting a null pointer does nothing.
    delete reader_.data();
    if (readFd_ >= 0)
        ::close(readFd_);
    readFd_ = -1;
}

void TClSock::OnConnected()
{
    StopReading();
    // The duplicate is close-on-exec. When duplication fails, readFd_ stays -1 and no notifier is
    // made.
    readFd_ = ::fcntl(int(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (readFd_ >= 0) {
        reader_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
        connect(reader_.data(), &QSocketNotifier::activated, this, &TClSock::OnReadable);
    }
    // pending_ is set by a GetRequest that found the socket still looking up or connecting.
    if (pending_)
        SendRequest();
}

void TClSock::SendRequest()
{
    // Cleared first so that a later OnConnected cannot send the same request a second time.
    pending_ = false;
    socket_->write(request_.data(), qint64(request_.size()));
    shutPending_ = true;
    // If flush empties the buffer, the following call shuts the sending side now; otherwise the
    // bytesWritten signal retries later.
    socket_->flush();
    ShutdownWhenDrained();
}

// The server learns that the request is complete when our side is shut;
// that may only happen once every byte of it has left the write buffer.
void TClSock::ShutdownWhenDrained()
{
    // shutPending_ makes the shutdown one-shot per request.
    if (!shutPending_ || socket_->bytesToWrite() > 0)
        return;
    shutPending_ = false;
    // socketDescriptor is -1 once the socket is no longer open.
    const qintptr fd = socket_->socketDescriptor();
    if (fd >= 0)
        ::shutdown(int(fd), SHUT_WR);
}

void TClSock::OnReadable()
{
    char buf[65536];
    for (;;) {
        // The descriptor is read without blocking until it has nothing left, so one activation
        // drains everything that has arrived.
        const ssize_t n = ::recv(readFd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            // Unwanted bytes are still read and dropped, so they cannot pile up and keep the
            // notifier firing.
            if (!busy_ || failure_ != Outcome::None)
                continue; // nobody asked: not part of any reply
            // Worked example, with MaxReplySize 100 and 90 bytes already held: a 30-byte chunk
            // gives room 10, so 10 bytes are kept and the outcome is TooLarge. Room is clamped at
            // 0.
            const qint64 room = MaxReplySize - qint64(reply_.size());
            if (n > room) {
                reply_.append(buf, size_t(std::max<qint64>(room, 0)));
                Fail(Outcome::TooLarge);
                StopReading();
                socket_->abort();
                return;
            }
            reply_.append(buf, size_t(n));
            replyReceived_ = true;
            continue;
        }
        // Nothing more has arrived yet; the next notifier activation resumes reading.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the stream: an orderly close, or a reset.
        streamEnded_ = true;
        // At end of stream the descriptor stays readable, so the notifier is disabled to stop it
        // firing again and again.
        if (reader_)
            reader_->setEnabled(false);
        // Outside a request only streamEnded_ is recorded, and the next GetRequest reports
        // NotOpen. Inside a request, 0 bytes mean an orderly close (Answered); an error means
        // Reset or Failed.
        if (busy_) {
            if (n == 0)
                peerClosed_ = true;
            else
                Fail(errno == ECONNRESET ? Outcome::Reset : Outcome::Failed);
        }
        return;
    }
}

void TClSock::OnError(QAbstractSocket::SocketError error)
{
    // Errors between requests are ignored here; the state they leave is seen by the next
    // GetRequest.
    if (!busy_)
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        OnReadable(); // the reader tells how it ended
        break;
    case QAbstractSocket::ConnectionRefusedError:
        Fail(Outcome::Refused);
        break;
    default:
        Fail(Outcome::Failed);
        break;
    }
}

void TClSock::Fail(Outcome outcome)
{
    // Only the first failure of an exchange is kept. For example, TooLarge stays even if aborting
    // then raises another error.
    if (failure_ == Outcome::None)
        failure_ = outcome;
}

bool TClSock::GetRequest(const std::string& request)
{
    if (busy_) {
        // A handler that ran during the wait asked again: the exchange on
        // the line is not finished, and a second one cannot share it.
        outcome_ = Outcome::Busy;
        return false;
    }
    busy_ = true;
    // The wait is measured from this tick in the clock's units, against RequestTimeOut.
    const uint32_t start = clock_->TickCount();
    // A Cancel left over from an earlier wait must not end this one.
    Cancel = false;
    request_ = request;
    reply_.clear();
    replyReceived_ = false;
    peerClosed_ = false;
    failure_ = Outcome::None;
    pending_ = false;
    shutPending_ = false;

    switch (socket_->state()) {
    case QAbstractSocket::ConnectedState:
        if (streamEnded_)
            failure_ = Outcome::NotOpen; // the server has closed this connection
        else
            SendRequest(); // its first ready-to-write has passed long ago
        break;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        pending_ = true;
        break;
    default:
        failure_ = Outcome::NotOpen;
        break;
    }

    // Each pass runs the handlers (OnConnected, OnReadable, OnError), which change the flags
    // tested here.
    while (failure_ == Outcome::None && !peerClosed_ && !Cancel &&
           !nv::TimeElapsed(*clock_, start, RequestTimeOut)) {
        if (Pump) {
            Pump();
        } else {
            QEventLoop slice;
            // The 2 ms slice bounds each event-loop run so the conditions are checked again soon.
            QTimer::singleShot(2, &slice, &QEventLoop::quit);
            slice.exec();
        }
    }

    // Priority: a failure beats a close, which beats Cancel, which beats the time-out. For
    // example, a reset seen while Cancel is also set reports Reset.
    if (failure_ != Outcome::None)
        outcome_ = failure_;
    else if (peerClosed_)
        outcome_ = Outcome::Answered;
    else if (Cancel)
        outcome_ = Outcome::Cancelled;
    else
        outcome_ = Outcome::TimedOut;
    // A connect that completes after a time-out must not send the stale request.
    pending_ = false;
    // Leaving the socket unconnected lets the next Open connect again, since Open does nothing in
    // any other state.
    if (streamEnded_ || socket_->state() != QAbstractSocket::ConnectedState) {
        // Release what is left of a closed connection.
        StopReading();
        socket_->abort();
    }
    // A close with no bytes received gives the outcome Answered but still returns false.
    const bool ok = outcome_ == Outcome::Answered && replyReceived_;
    // Cleared before the signal, so a handler of RequestNotice may start the next request.
    busy_ = false;
    emit RequestNotice(101);
    return ok;
}

} // namespace nv::comp
