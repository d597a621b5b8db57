#pragma once

#include "core/app_error.h"

#include <QString>

// What went wrong with a request to a server, decided from the network layer's
// error codes (never from its texts), so callers can tell a lost network from
// a refusal.
enum class BackendFailure {
    socket,         // name resolution, refused, reset or unreachable connection
    tls,            // the secure connection could not be set up (certificate, handshake)
    timeout,        // no connection, no answer or a stalled reply within the time allowed
    badReply,       // an answer that is not HTTP or not the JSON expected
    tooLarge,       // a reply body longer than the request allows
    http,           // the server answered with a status the caller does not accept
    sessionExpired, // no valid access token could be had
    notUsable,      // not configured, or nobody signed in
    invalidRequest, // the program asked for something it must not send
    cancelled,      // the client went away while the request was under way
};

// A failure of a backend or public request. The message is already in the
// user's language and never holds a key, a token or a password.
class BackendError : public AppError {
public:
    BackendError(BackendFailure kind, QString message, int status = 0);

    BackendFailure kind() const noexcept { return m_kind; }
    // The HTTP status when the server answered, else 0.
    int status() const noexcept { return m_status; }

private:
    BackendFailure m_kind;
    int m_status;
};

// A failure of an account request: the screens show its message.
class AuthError : public BackendError {
public:
    using BackendError::BackendError;
};

// A failure of a public JSON fetch; its message is lower-case without a full
// stop, written to fit inside a longer sentence.
class NetworkError : public BackendError {
public:
    using BackendError::BackendError;
};

// The message of a failure that happened below HTTP (socket, tls, timeout,
// badReply, tooLarge, cancelled), as a sentence in the current language.
QString transferFailureText(BackendFailure kind);

// The same, lower-case without a full stop, for NetworkError.
QString transferFailurePhrase(BackendFailure kind);
