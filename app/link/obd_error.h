#pragma once

#include "core/app_error.h"

// A failure of the adapter link or of an OBD operation. Its message is already
// in the user's language and is shown unchanged.
class ObdError : public AppError {
public:
    using AppError::AppError;
};

// The port itself failed (a read or write error, the device gone): nothing
// more will come through it, so waiting or retrying is pointless.
class LinkLostError : public ObdError {
public:
    using ObdError::ObdError;
};

// The adapter let a command's time-out pass without its prompt.
class NoReplyError : public ObdError {
public:
    using ObdError::ObdError;
};
