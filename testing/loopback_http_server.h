// A tiny HTTP server for tests, on 127.0.0.1 and an ephemeral port only. It answers one connection at a
// time from a table of routes (which may change while it serves) and closes each connection after its
// answer. A route may stall: it sends nothing until the client gives up or the server stops; or trickle:
// it sends its body one byte at a time with a pause before each. The server stops when it goes out of
// scope.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vell::testing {

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendLength = true; // without it the end of the connection ends the body
    bool stall = false;
    int trickleMilliseconds = 0; // the pause before each byte of the body; 0 sends it at once
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::map<std::string, HttpResponse> routes) : routes_(std::move(routes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            throw std::runtime_error("no socket for the test server");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener_);
            throw std::runtime_error("the test server cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LoopbackHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The request lines and header fields of every request received, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Answers the path with this response from now on.
    void SetRoute(const std::string& path, HttpResponse response) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path] = std::move(response);
    }

    // The number of connections answered and closed so far.
    size_t Answered() const { return answered_; }

    // Forgets the requests received so far.
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }

    // A port on 127.0.0.1 that nothing listens on (it was bound and released again).
    static uint16_t RefusingPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    static constexpr int kPollMilliseconds = 50;
    static constexpr int kRequestWaitRounds = 100; // 5 seconds for a request to arrive

    // Waits for fd to become readable, looking at the stop flag between rounds; false on stop or when the
    // rounds are used up.
    bool WaitReadable(int fd, int rounds) const {
        for (int i = 0; i < rounds && !stop_; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMilliseconds) > 0)
                return true;
        }
        return false;
    }

    void Serve() {
        while (!stop_) {
            if (!WaitReadable(listener_, 1))
                continue;
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Answer(connection);
            ::close(connection);
            ++answered_;
        }
    }

    void Answer(int connection) {
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            if (!WaitReadable(connection, kRequestWaitRounds))
                return;
            ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            request.append(chunk, static_cast<size_t>(got));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
        }
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        HttpResponse response = Route(path);
        if (response.stall) {
            // Until the client closes the connection (or the server stops).
            while (WaitReadable(connection, 1 << 30) && ::recv(connection, chunk, sizeof chunk, 0) > 0) {
            }
            return;
        }
        std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Test\r\nConnection: close\r\n";
        if (response.sendLength)
            text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        for (const auto& [name, value] : response.headers)
            text += name + ": " + value + "\r\n";
        text += "\r\n";
        if (response.trickleMilliseconds == 0) {
            Send(connection, text + response.body);
            return;
        }
        if (!Send(connection, text))
            return;
        for (char byte : response.body) {
            for (int waited = 0; waited < response.trickleMilliseconds; waited += kPollMilliseconds) {
                if (stop_)
                    return;
                ::poll(nullptr, 0, std::min(kPollMilliseconds, response.trickleMilliseconds - waited));
            }
            if (!Send(connection, std::string(1, byte)))
                return; // the client gave up
        }
    }

    HttpResponse Route(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto route = routes_.find(path);
        return route != routes_.end() ? route->second : HttpResponse{404, {}, "No such page"};
    }

    static bool Send(int connection, const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            ssize_t n = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    std::map<std::string, HttpResponse> routes_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> answered_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace vell::testing
