#pragma once

#include <chrono>
#include <httplib.h>
#include <thread>

namespace qem_backend {

// Serves `server`, already bound, from `thread`; true once it answers.
inline bool listenInBackground(httplib::Server& server, std::thread& thread) {
    thread = std::thread([&server] { server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.is_running();
}

// Ends what listenInBackground started.
inline void stopListening(httplib::Server& server, std::thread& thread) {
    server.stop();
    if (thread.joinable())
        thread.join();
}

} // namespace qem_backend
