#include "code_summary.h"

#include "core/texts.h"

#include <QSet>

bool isLinkActive(LinkStatus status) {
    return status == LinkStatus::live || status == LinkStatus::demo;
}

bool canReadCodes(LinkStatus status, bool busy) {
    return !busy && isLinkActive(status);
}

bool canClearCodes(LinkStatus status, bool busy, bool hasScan) {
    return canReadCodes(status, busy) && hasScan;
}

QString lampTitle(const std::optional<TroubleCodeScan>& scan) {
    if (!scan)
        return tr(QStringLiteral("VOYANT ?"), QStringLiteral("MIL?"));
    return scan->mil ? tr(QStringLiteral("VOYANT ALLUMÉ"), QStringLiteral("CHECK ENGINE ON"))
                     : tr(QStringLiteral("VOYANT ÉTEINT"), QStringLiteral("CHECK ENGINE OFF"));
}

QString lampLine(const TroubleCodeScan& scan) {
    return scan.mil ? tr(QStringLiteral("Voyant moteur allumé"), QStringLiteral("Check engine light ON"))
                    : tr(QStringLiteral("Voyant moteur éteint"), QStringLiteral("Check engine light OFF"));
}

QString readAtText(const QDateTime& at) {
    return tr(QStringLiteral("Lu à "), QStringLiteral("Read at ")) + at.toString(QStringLiteral("HH:mm"));
}

QList<CodeSection> codeSections(const TroubleCodeScan& scan) {
    const CodeSection all[] = {
        {CodeSectionKind::stored, tr(QStringLiteral("Mémorisés"), QStringLiteral("Stored")),
         tr(QStringLiteral("Défaut confirmé — allume le voyant"),
            QStringLiteral("Confirmed fault — turns the check engine light on")),
         scan.stored},
        {CodeSectionKind::pending, tr(QStringLiteral("En attente"), QStringLiteral("Pending")),
         tr(QStringLiteral("Détecté une fois, à confirmer au prochain cycle"),
            QStringLiteral("Detected once, to be confirmed on the next drive cycle")),
         scan.pending},
        {CodeSectionKind::permanent, tr(QStringLiteral("Permanents"), QStringLiteral("Permanent")),
         tr(QStringLiteral("S'effacent seuls une fois la réparation validée"),
            QStringLiteral("Clear by themselves once the repair is validated")),
         scan.permanent},
    };
    QList<CodeSection> sections;
    for (const CodeSection& section : all)
        if (!section.codes.isEmpty())
            sections << section;
    return sections;
}

QList<TroubleCode> distinctCodes(const TroubleCodeScan& scan) {
    QList<TroubleCode> codes;
    QSet<QString> seen;
    for (const auto* list : {&scan.stored, &scan.pending, &scan.permanent})
        for (const TroubleCode& code : *list)
            if (!seen.contains(code.code)) {
                seen.insert(code.code);
                codes << code;
            }
    return codes;
}

QList<DriverCode> driverCodes(const TroubleCodeScan& scan) {
    QList<DriverCode> codes;
    QSet<QString> seen;
    const std::pair<const QList<TroubleCode>*, CodeSectionKind> lists[] = {
        {&scan.stored, CodeSectionKind::stored},
        {&scan.pending, CodeSectionKind::pending},
        {&scan.permanent, CodeSectionKind::permanent}};
    for (const auto& [list, kind] : lists)
        for (const TroubleCode& code : *list)
            if (!seen.contains(code.code)) {
                seen.insert(code.code);
                codes << DriverCode{code, kind};
            }
    return codes;
}

QString codeKindLabel(CodeSectionKind kind) {
    switch (kind) {
    case CodeSectionKind::stored:
        return tr(QStringLiteral("Mémorisé"), QStringLiteral("Stored"));
    case CodeSectionKind::pending:
        return tr(QStringLiteral("En attente"), QStringLiteral("Pending"));
    case CodeSectionKind::permanent:
        break;
    }
    return tr(QStringLiteral("Permanent"), QStringLiteral("Permanent"));
}

QString permanentCodeNote(const TroubleCodeScan& scan) {
    if (scan.permanent.isEmpty())
        return QString();
    return tr(QStringLiteral("Un code permanent ne s'efface pas avec EFFACER : il disparaît tout seul après "
                             "quelques trajets sans défaut (cycles de conduite), une fois la réparation "
                             "validée par le calculateur."),
              QStringLiteral("A permanent code does not go with CLEAR: it goes by itself after a few drives "
                             "without the fault (drive cycles), once the engine module has validated the "
                             "repair."));
}

CodeState codeState(const std::optional<TroubleCodeScan>& scan) {
    if (!scan)
        return CodeState::unread;
    if (!scan->stored.isEmpty())
        return CodeState::storedFault;
    if (!scan->pending.isEmpty() || !scan->permanent.isEmpty())
        return CodeState::otherFault;
    return CodeState::clean;
}

QString faultCountText(int count) {
    if (count <= 0)
        return tr(QStringLiteral("Aucun défaut"), QStringLiteral("No faults"));
    const QString plural = count >= 2 ? QStringLiteral("s") : QString();
    const QString number = QString::number(count);
    return tr(number + QStringLiteral(" défaut") + plural + QStringLiteral(" trouvé") + plural,
              number + QStringLiteral(" fault") + plural + QStringLiteral(" found"));
}

QString codeHeadline(bool busy, const std::optional<TroubleCodeScan>& scan, LinkStatus status) {
    if (busy)
        return tr(QStringLiteral("Lecture en cours…"), QStringLiteral("Reading…"));
    if (!scan)
        return isLinkActive(status)
                   ? tr(QStringLiteral("Appuyez sur « Lire mes codes »"),
                        QStringLiteral("Press “Read my codes”"))
                   : tr(QStringLiteral("Branchez votre véhicule"), QStringLiteral("Plug in your vehicle"));
    return faultCountText(int(distinctCodes(*scan).size()));
}
