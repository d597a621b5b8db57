#pragma once

#include <chrono>

// How long a request may take. `connect` bounds opening the connection (TCP
// and TLS); `reply` bounds the wait for the status and headers once the request
// is on its way, and then each pause while the body arrives, so a stalled
// reply fails instead of hanging its caller.
struct HttpLimits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds reply;
};

// Time limits of each request form of the backend client.
struct BackendTimings {
    HttpLimits auth{std::chrono::seconds(10), std::chrono::seconds(20)};
    HttpLimits send{std::chrono::seconds(8), std::chrono::seconds(60)};
    HttpLimits profile{std::chrono::seconds(10), std::chrono::seconds(20)};
    HttpLimits version{std::chrono::seconds(6), std::chrono::seconds(8)};
    HttpLimits health{std::chrono::seconds(6), std::chrono::seconds(6)};
    HttpLimits publicJson{std::chrono::seconds(10), std::chrono::seconds(30)};
};
