#include "app_error.h"

#include "stack_trace.h"
#include "texts.h"

AppError::AppError(QString message)
    : m_message(std::move(message)), m_stack(currentStackTrace(1)), m_what(m_message.toStdString()) {}

QString failureText(const std::exception& failure) {
    if (const auto* app = dynamic_cast<const AppError*>(&failure))
        return app->message();
    return QString::fromLocal8Bit(failure.what());
}

QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return tr(QStringLiteral("erreur inconnue"), QStringLiteral("unknown error"));
    }
}
