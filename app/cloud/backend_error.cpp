#include "backend_error.h"

#include "core/texts.h"

BackendError::BackendError(BackendFailure kind, QString message, int status)
    : AppError(std::move(message)), m_kind(kind), m_status(status) {}

QString transferFailureText(BackendFailure kind) {
    switch (kind) {
    case BackendFailure::socket:
        return tr(QStringLiteral("Pas de connexion Internet."), QStringLiteral("No Internet connection."));
    case BackendFailure::tls:
        return tr(
            QStringLiteral("Connexion sécurisée au serveur impossible (certificat ou chiffrement refusé)."),
            QStringLiteral("Secure connection to the server failed (certificate or encryption refused)."));
    case BackendFailure::timeout:
        return tr(QStringLiteral("Le serveur ne répond pas (délai dépassé)."),
                  QStringLiteral("The server did not answer in time."));
    case BackendFailure::badReply:
        return tr(QStringLiteral("Réponse illisible du serveur."),
                  QStringLiteral("Unreadable reply from the server."));
    case BackendFailure::tooLarge:
        return tr(QStringLiteral("Réponse du serveur trop volumineuse, transfert interrompu."),
                  QStringLiteral("The server's reply is too large; the transfer was stopped."));
    case BackendFailure::cancelled:
        return tr(QStringLiteral("Requête annulée."), QStringLiteral("Request cancelled."));
    case BackendFailure::sessionExpired:
        return QStringLiteral("session expirée");
    case BackendFailure::notUsable:
        return tr(QStringLiteral("non connecté à la base QEM"),
                  QStringLiteral("not connected to the QEM database"));
    case BackendFailure::invalidRequest:
        return tr(QStringLiteral("Requête invalide."), QStringLiteral("Invalid request."));
    case BackendFailure::http:
        break;
    }
    return tr(QStringLiteral("Erreur du serveur."), QStringLiteral("Server error."));
}

QString transferFailurePhrase(BackendFailure kind) {
    switch (kind) {
    case BackendFailure::socket:
        return tr(QStringLiteral("pas de connexion Internet"), QStringLiteral("no Internet connection"));
    case BackendFailure::tls:
        return tr(QStringLiteral("connexion sécurisée impossible"),
                  QStringLiteral("secure connection failed"));
    case BackendFailure::timeout:
        return tr(QStringLiteral("délai dépassé"), QStringLiteral("timed out"));
    case BackendFailure::badReply:
        return tr(QStringLiteral("réponse illisible"), QStringLiteral("unreadable response"));
    case BackendFailure::tooLarge:
        return tr(QStringLiteral("réponse trop volumineuse"), QStringLiteral("response too large"));
    case BackendFailure::cancelled:
        return tr(QStringLiteral("requête annulée"), QStringLiteral("request cancelled"));
    default:
        break;
    }
    return transferFailureText(kind);
}
