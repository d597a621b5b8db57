#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// What the backend client needs of the signed-in account; the account session
// implements it. The client asks it at each request, so a sign-in or sign-out
// takes effect at once.
class AccountTokens {
public:
    virtual ~AccountTokens() = default;

    // The signed-in user's id (the "sub" of the access token), or nothing when
    // nobody is signed in. An account restored without network has an id
    // before it has a valid token.
    virtual std::optional<QString> signedInUserId() const = 0;

    // An access token that has not expired, refreshed first when needed;
    // nothing when none can be had. May fail with a BackendError of kind
    // socket or tls when the refresh could not reach the backend, so that a
    // call made while offline is kept rather than lost as refused.
    virtual QCoro::Task<std::optional<QString>> validAccessToken() = 0;
};
