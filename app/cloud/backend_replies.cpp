#include "backend_replies.h"

#include "core/json_reader.h"
#include "core/texts.h"

#include <QRegularExpression>

std::optional<ordered_json> decodeJson(const QByteArray& body) {
    return readJson(body);
}

namespace {

constexpr qsizetype kReadableLength = 300;

QString decodeEntities(QString text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
        {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}, // last, so "&amp;lt;" stays "&lt;"
    };
    for (const auto& [entity, character] : kEntities)
        text.replace(QLatin1String(entity), QLatin1String(character));
    return text;
}

} // namespace

QString readableText(const QByteArray& body) {
    QString text = QString::fromUtf8(body);
    if (text.contains(u'<') && text.contains(u'>')) {
        static const QRegularExpression hidden(QStringLiteral("<(script|style|head)\\b[^>]*>.*?</\\1\\s*>"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        text.remove(hidden);
        text.replace(tag, QStringLiteral(" "));
        text = decodeEntities(text);
    }
    text = text.simplified();
    if (text.size() > kReadableLength) {
        text.truncate(kReadableLength);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text += u'…';
    }
    return text;
}

namespace {

// The text the backend gave for an error.
QString errorText(const QByteArray& body) {
    const std::optional<ordered_json> reply = decodeJson(body);
    if (!reply)
        return readableText(body);
    if (!reply->is_object())
        return QString::fromUtf8(body).trimmed();
    for (const char* member : {"error_description", "msg", "message", "error"}) {
        const auto found = reply->find(member);
        if (found == reply->end() || found->is_null())
            continue;
        return found->is_string() ? qstr(*found) : QString::fromStdString(found->dump());
    }
    return QString();
}

} // namespace

QString refusalText(int status, const QByteArray& body) {
    const std::optional<ordered_json> reply = decodeJson(body);
    const QString text = reply && reply->is_object() ? errorText(body).trimmed()
                         : reply                     ? QString()
                                                     : readableText(body).trimmed();
    if (text.isEmpty())
        return tr(QStringLiteral("erreur du serveur %1"), QStringLiteral("server error %1")).arg(status);
    return QStringLiteral("%1 %2").arg(status).arg(text);
}

QString authErrorMessage(const QByteArray& body) {
    const QString text = errorText(body);
    const QString lower = text.toLower();
    const auto has = [&lower](const char* part) {
        return lower.contains(QLatin1String(part));
    };
    if (has("invalid login"))
        return tr(QStringLiteral("E-mail ou mot de passe incorrect."),
                  QStringLiteral("Incorrect e-mail or password."));
    if (has("not confirmed"))
        return tr(QStringLiteral("Adresse e-mail pas encore confirmée : cliquez sur le lien reçu par mail."),
                  QStringLiteral("E-mail address not confirmed yet: click the link received by e-mail."));
    if (has("already registered") || has("already been registered"))
        return tr(QStringLiteral("Un compte existe déjà avec cet e-mail."),
                  QStringLiteral("An account already exists with this e-mail."));
    if (has("password") && has("6"))
        return tr(QStringLiteral("Le mot de passe doit faire au moins 6 caractères."),
                  QStringLiteral("The password must be at least 6 characters long."));
    if (has("rate limit"))
        return tr(QStringLiteral("Trop de tentatives : réessayez dans quelques minutes."),
                  QStringLiteral("Too many attempts: try again in a few minutes."));
    if (has("expired") || (has("invalid") && has("otp")))
        return tr(QStringLiteral("Code invalide ou expiré."), QStringLiteral("Invalid or expired code."));
    if (has("same") && has("password"))
        return tr(QStringLiteral("Le nouveau mot de passe doit être différent de l'ancien."),
                  QStringLiteral("The new password must be different from the old one."));
    if (!text.isEmpty())
        return text;
    return tr(QStringLiteral("Erreur du serveur."), QStringLiteral("Server error."));
}

QString withoutSecrets(QString text, const QStringList& secrets) {
    static const QRegularExpression jwt(
        QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    for (const QString& secret : secrets)
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("***"));
    text.replace(jwt, QStringLiteral("***"));
    return text;
}

std::optional<QString> userIdFromToken(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    while (payload.size() % 4 != 0)
        payload += '=';
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<ordered_json> claims = decodeJson(*decoded);
    if (!claims || !claims->is_object())
        return std::nullopt;
    const auto sub = claims->find("sub");
    if (sub == claims->end() || !sub->is_string())
        return std::nullopt;
    return qstr(*sub);
}

namespace {

QString textOrEmpty(const ordered_json& row, const char* member) {
    const auto found = row.find(member);
    return found != row.end() && found->is_string() ? qstr(*found) : QString();
}

// Text, null or absent; false for anything else.
bool optionalText(const ordered_json& row, const char* member, std::optional<QString>& out) {
    const auto found = row.find(member);
    if (found == row.end() || found->is_null())
        return true;
    if (!found->is_string())
        return false;
    out = qstr(*found);
    return true;
}

} // namespace

std::optional<AppVersionInfo> parseAppVersion(const ordered_json& reply) {
    if (!reply.is_array() || reply.empty() || !reply.front().is_object())
        return std::nullopt;
    const ordered_json& row = reply.front();
    AppVersionInfo info{textOrEmpty(row, "latest"), textOrEmpty(row, "minimum"), std::nullopt, std::nullopt};
    if (!optionalText(row, "url", info.url) || !optionalText(row, "message", info.message))
        return std::nullopt;
    return info;
}

bool isProcedureName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[a-z0-9_]{1,100}$"));
    return form.match(name).hasMatch();
}
