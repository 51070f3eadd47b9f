// A small HTTP/1.1 server on 127.0.0.1 for the web tests: an ephemeral port,
// a thread per connection, answers from a table of routes, bounded in the connections it
// takes and in how long it runs. Nothing reaches beyond the loopback address.
//
//   LoopbackHttpServer server;
//   server.route("/icon.png", {200, png, {{"Content-Type", "image/png"}}});
//   server.route("/slow", Reply::silent());      // reads the request, never answers
//   server.route("/huge", Reply::endless());     // a body that never ends
//   ... server.url("/icon.png") ...
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace web_tests {

struct Reply {
    enum class Kind { Answer, Silent, Endless };
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Kind kind = Kind::Answer;

    static Reply silent() {
        Reply r;
        r.kind = Kind::Silent;
        return r;
    }
    // 200 with no length, then bytes until the client goes away (or the server stops).
    static Reply endless() {
        Reply r;
        r.kind = Kind::Endless;
        return r;
    }
};

class LoopbackHttpServer {
public:
    // At most `maxConnections` are served; the thread ends after `lifetime` at the latest.
    explicit LoopbackHttpServer(int maxConnections = 64, std::chrono::seconds lifetime = std::chrono::seconds(60))
        : maxConnections_(maxConnections), deadline_(std::chrono::steady_clock::now() + lifetime) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    void route(const std::string& path, Reply r) {
        std::lock_guard<std::mutex> lock(m_);
        routes_[path] = std::move(r);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    // Requests received for `path` so far.
    int hits(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_);
        auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }

private:
    bool expired() const { return stop_ || std::chrono::steady_clock::now() > deadline_; }

    void run() {
        int served = 0;
        while (!expired() && served < maxConnections_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++served;
            // Each connection on its own thread, so a silent one holds up no other.
            workers_.emplace_back([this, c] {
                serve(c);
                ::close(c);
            });
        }
        for (auto& w : workers_) w.join();
    }

    // Reads up to the end of the request head; "" when the client gave up.
    std::string readHead(int c) {
        std::string head;
        char buf[2048];
        while (!expired() && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return "";
            head.append(buf, static_cast<size_t>(n));
        }
        return head;
    }

    bool sendAll(int c, const std::string& s) {
        size_t off = 0;
        while (off < s.size() && !expired()) {
            ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return off == s.size();
    }

    void serve(int c) {
        std::string head = readHead(c);
        if (head.empty()) return;
        // "GET /path HTTP/1.1"
        size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
        Reply r;
        {
            std::lock_guard<std::mutex> lock(m_);
            ++hits_[path];
            auto it = routes_.find(path);
            if (it == routes_.end()) r = Reply{404, "not here", {}, Reply::Kind::Answer};
            else r = it->second;
        }
        if (r.kind == Reply::Kind::Silent) {
            // Holds the connection open without a byte until the client leaves.
            char b;
            while (!expired()) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::recv(c, &b, 1, 0) <= 0) return;
            }
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
        for (auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
        if (r.kind == Reply::Kind::Endless) {
            out += "\r\n";
            if (!sendAll(c, out)) return;
            std::string chunk(64 * 1024, 'x');
            while (sendAll(c, chunk)) {
            }
            return;
        }
        out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
        sendAll(c, out);
    }

    int fd_ = -1;
    int port_ = 0;
    int maxConnections_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    std::map<std::string, Reply> routes_;
    std::map<std::string, int> hits_;
    std::vector<std::thread> workers_;  // the server thread's own
    std::thread thread_;
};

}  // namespace web_tests
