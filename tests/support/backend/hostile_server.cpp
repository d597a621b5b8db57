#include "hostile_server.h"

#include "server_thread.h"

#include <csignal>
#include <httplib.h>

namespace qem_backend {

HostileServer::HostileServer(Manner manner, std::chrono::milliseconds period)
    : m_manner(manner), m_period(period) {}

HostileServer::~HostileServer() {
    stop();
}

void HostileServer::answer(const std::string& path, int status, std::string body) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = {status, std::move(body)};
}

std::string HostileServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

bool HostileServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

bool HostileServer::start() {
    if (m_server)
        return true;
    // A client gone mid-body must not kill the process on write.
    std::signal(SIGPIPE, SIG_IGN);
    auto server = std::make_unique<httplib::Server>();
    server->set_keep_alive_max_count(1);
    server->new_task_queue = [] {
        return new httplib::ThreadPool(8);
    };
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(m_mutex);
            if (const auto found = m_answers.find(request.path); found != m_answers.end()) {
                response.status = found->second.first;
                response.set_content(found->second.second, "application/json");
                return;
            }
        }
        ++m_hostile;
        if (m_manner == Manner::silent) {
            while (pause(m_period)) {
            }
            return;
        }
        response.status = 200;
        if (m_manner == Manner::trickle) {
            // Announced as a long body, so the client takes every byte as it comes.
            response.set_content_provider(std::size_t(1) << 20, "application/json",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset > 0 && !pause(m_period))
                                                  return false;
                                              const char byte = offset == 0 ? '[' : ' ';
                                              if (!sink.write(&byte, 1))
                                                  return false;
                                              ++m_sent;
                                              return true;
                                          });
            return;
        }
        // Chunked: no length announced, the client learns the size by counting.
        response.set_chunked_content_provider("application/json",
                                              [this](std::size_t, httplib::DataSink& sink) {
                                                  {
                                                      std::lock_guard lock(m_mutex);
                                                      if (m_stopping)
                                                          return false;
                                                  }
                                                  static const std::string chunk(64 * 1024, ' ');
                                                  if (!sink.write(chunk.data(), chunk.size()))
                                                      return false;
                                                  m_sent += chunk.size();
                                                  return true;
                                              });
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Patch(".*", handler);
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    m_port = port;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }
    m_server = std::move(server);
    return listenInBackground(*m_server, m_thread);
}

void HostileServer::stop() {
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    stopListening(*m_server, m_thread);
    m_server.reset();
}

} // namespace qem_backend
