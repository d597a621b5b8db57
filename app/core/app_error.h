#pragma once

#include <QString>
#include <exception>
#include <string>

// Base of every failure that reaches the user. The message is already in the
// language that was current when the failure happened and is shown unchanged.
// The stack trace of the throw point is kept for the errors journal.
class AppError : public std::exception {
public:
    explicit AppError(QString message);

    const QString& message() const noexcept { return m_message; }
    const QString& stackTrace() const noexcept { return m_stack; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    QString m_stack;
    std::string m_what;
};

// What a failure says to the user: an AppError's message, another exception's
// text, or "unknown error" in the current language.
QString failureText(const std::exception& failure);
QString failureText(std::exception_ptr failure);

// A file or folder of the data folder could not be reached.
class FolderError : public AppError {
public:
    using AppError::AppError;
};
