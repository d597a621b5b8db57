#pragma once

// An HTTP server on 127.0.0.1 that answers the way a hostile or broken server
// would: a body that trickles in a byte at a time and never ends, a body that
// pours in as fast as the client takes it and never ends, or no answer at all.
// Named paths can be given an ordinary answer instead, so a test reaches the
// request it aims at.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace qem_backend {

class HostileServer {
public:
    enum class Manner {
        trickle, // status 200 and a 1 MiB body announced, then one byte every `period`
        endless, // status 200, then 64 KiB chunks as fast as they go, for ever
        silent,  // the connection is accepted, nothing is ever sent
    };

    explicit HostileServer(Manner manner, std::chrono::milliseconds period = std::chrono::milliseconds(50));
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // `path` (without the query) answers `status` and `body` at once.
    void answer(const std::string& path, int status, std::string body);

    bool start();
    void stop();
    std::string url() const;

    // Body bytes sent in the hostile manner, over every request so far.
    std::uint64_t bytesSent() const { return m_sent; }
    // Requests answered in the hostile manner.
    int hostileRequests() const { return m_hostile; }

private:
    bool pause(std::chrono::milliseconds duration);

    Manner m_manner;
    std::chrono::milliseconds m_period;
    std::map<std::string, std::pair<int, std::string>> m_answers;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<int> m_hostile{0};
};

} // namespace qem_backend
