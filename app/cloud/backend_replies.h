#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Reading what the shop's backend answers: pure functions, no network, so the
// parsers can be tested and fuzzed alone.

// The JSON value of a reply body, or nothing when it is not JSON or passes
// the limits of readJson.
std::optional<ordered_json> decodeJson(const QByteArray& body);

// Readable text of a body that is not JSON (a proxy's or a server's HTML error
// page): markup removed, white space collapsed, cut to a sentence's length.
QString readableText(const QByteArray& body);

// The user message for an authentication error reply (its body as received):
// the text of "error_description", "msg", "message" or "error", or the body's
// text, matched against the known backend errors in both languages; an unknown
// text is given as it came, an empty one as "Server error.".
QString authErrorMessage(const QByteArray& body);
// A request the backend refused with `status`: its own message when the body
// gives one ("403 new row violates row-level security policy"), never the
// raw JSON; "erreur du serveur 500" / "server error 500" otherwise.
QString refusalText(int status, const QByteArray& body);

// `text` with every secret (of 4 characters or more) and anything shaped like a
// JSON Web Token replaced by "***": error texts may quote what was sent.
QString withoutSecrets(QString text, const QStringList& secrets);

// The "sub" claim of a JSON Web Token (the user id), or nothing when the token
// is not readable.
std::optional<QString> userIdFromToken(const QString& token);

// The published version of the program for a platform (an app_versions row).
struct AppVersionInfo {
    QString latest;
    QString minimum;
    std::optional<QString> url;
    std::optional<QString> message;

    bool operator==(const AppVersionInfo&) const = default;
};

// The first row of an app_versions reply; nothing when the reply is not a
// non-empty list of objects or "url" or "message" is neither text nor null.
std::optional<AppVersionInfo> parseAppVersion(const ordered_json& reply);

// A remote procedure name the program may call: lower-case letters, digits
// and "_", so that it can only name a procedure, never another path.
bool isProcedureName(const QString& name);
