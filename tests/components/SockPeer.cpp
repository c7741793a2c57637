// A plain TCP server for the client socket tests (POSIX sockets, no Qt). It
// prints its port, takes one connection and plays one behaviour:
//   answer   read the request to its end, answer "reply:<request>" and close
//   pieces   read the request, answer in three pieces 150 ms apart, close
//   open     read the request, answer, keep the connection open
//   silent   read the request, never answer, keep the connection open
//   reset    read the request, send a part, then reset the connection
//   size     read the request, answer with its length and last 8 bytes, close
//   flood    answer without end (more than any sane reply)
// It is a small compiled program so that it is up in a moment also on a
// loaded machine; the test kills it when done.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string ReadAll(int fd)
{
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return data;
        data.append(buf, size_t(n));
    }
}

void Pause(unsigned ms) { ::usleep(ms * 1000u); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sock_peer MODE\n");
        return 2;
    }
    const std::string mode = argv[1];
    ::signal(SIGPIPE, SIG_IGN);

    const int srv = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(srv, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (srv < 0 || ::bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(srv, 1) != 0 ||
        ::getsockname(srv, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("sock_peer");
        return 1;
    }
    std::printf("%u\n", unsigned(ntohs(addr.sin_port)));
    std::fflush(stdout);

    const int conn = ::accept(srv, nullptr, nullptr);
    if (conn < 0)
        return 1;

    if (mode == "flood") {
        const std::string block(65536, 'x');
        while (SendAll(conn, block)) {
        }
        return 0;
    }
    const std::string req = ReadAll(conn);
    if (mode == "answer") {
        SendAll(conn, "reply:" + req);
    } else if (mode == "pieces") {
        for (const char* piece : {"one,", "two,", "three"}) {
            SendAll(conn, piece);
            Pause(150);
        }
    } else if (mode == "open") {
        SendAll(conn, "reply:" + req);
        Pause(30000);
    } else if (mode == "silent") {
        Pause(30000);
    } else if (mode == "reset") {
        SendAll(conn, "partial");
        Pause(100);
        const linger hard{1, 0}; // close with a reset, not a FIN
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else if (mode == "size") {
        SendAll(conn, std::to_string(req.size()) + ":" + (req.size() >= 8 ? req.substr(req.size() - 8) : req));
    } else {
        std::fprintf(stderr, "sock_peer: unknown mode %s\n", mode.c_str());
        return 2;
    }
    ::close(conn);
    return 0;
}
