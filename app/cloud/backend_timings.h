#pragma once

#include <QtGlobal>
#include <chrono>

// How long a request may take and how much it may bring back. `connect`
// bounds opening the connection (TCP and TLS); `reply` bounds the wait for the
// status and headers once the request is on its way, and then each pause while
// the body arrives, so a stalled reply fails instead of hanging its caller.
// `whole` bounds the request from start to last byte, so a server that sends a
// byte now and then cannot hold it for ever either (zero: connect plus three
// times reply). A body longer than `maxBody` aborts the transfer.
struct HttpLimits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds reply;
    std::chrono::milliseconds whole{0};
    qint64 maxBody = 4 * 1024 * 1024;

    std::chrono::milliseconds wholeRequest() const { return whole.count() > 0 ? whole : connect + 3 * reply; }
};

// Time and size limits of each request form of the backend client.
struct BackendTimings {
    HttpLimits auth{std::chrono::seconds(10), std::chrono::seconds(20), std::chrono::seconds(45)};
    HttpLimits send{std::chrono::seconds(8), std::chrono::seconds(60), std::chrono::minutes(3)};
    HttpLimits profile{std::chrono::seconds(10), std::chrono::seconds(20), std::chrono::seconds(45)};
    HttpLimits version{std::chrono::seconds(6), std::chrono::seconds(8), std::chrono::seconds(20),
                       1024 * 1024};
    HttpLimits health{std::chrono::seconds(6), std::chrono::seconds(6), std::chrono::seconds(15), 64 * 1024};
    HttpLimits publicJson{std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(75),
                          8 * 1024 * 1024};
};
