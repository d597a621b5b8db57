#include "open_log_request.h"

namespace {

// The value of "--name VALUE" or "--name=VALUE"; an empty text when the
// option stands last or its value is another option.
std::optional<QString> optionValue(const QStringList& arguments, const QString& name) {
    const QString prefix = name + u'=';
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(prefix))
            return arguments[i].mid(prefix.size());
        if (arguments[i] == name)
            return i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))
                       ? arguments[i + 1]
                       : QString();
    }
    return std::nullopt;
}

} // namespace

std::optional<OpenLogRequest> openLogRequest(const QStringList& arguments) {
    const std::optional<QString> path = optionValue(arguments, QStringLiteral("--open-log"));
    if (!path || path->isEmpty())
        return std::nullopt;
    OpenLogRequest request{*path, optionValue(arguments, QStringLiteral("--key"))};
    if (request.keyPath && request.keyPath->isEmpty())
        request.keyPath.reset();
    return request;
}
