#pragma once

#include "core/link_status.h"
#include "diagnostics/trouble_codes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the code screens show of the controller's diagnostic state, worked out
// apart from the widgets so it can be checked without a display.

// Live or demo: a link that can read and clear codes.
bool isLinkActive(LinkStatus status);

// READ CODES: no reading or clearing under way and a link to ask.
bool canReadCodes(LinkStatus status, bool busy);
// CLEAR on the diagnostic tab: as for reading, and a reading to act upon.
bool canClearCodes(LinkStatus status, bool busy, bool hasScan);

// "VOYANT ?" before any reading, then the lamp state in capitals.
QString lampTitle(const std::optional<TroubleCodeScan>& scan);
// "Voyant moteur allumé" / "… éteint": the simple card's lamp line.
QString lampLine(const TroubleCodeScan& scan);
// "Lu à 09:05" / "Read at 09:05".
QString readAtText(const QDateTime& at);

enum class CodeSectionKind { stored, pending, permanent };

struct CodeSection {
    CodeSectionKind kind;
    QString title;       // "Mémorisés"
    QString explanation; // what that kind of code means for the driver
    QList<TroubleCode> codes;
};

// Stored, pending and permanent codes, each kind only when it has codes.
QList<CodeSection> codeSections(const TroubleCodeScan& scan);

// Stored, then pending, then permanent codes, each code text once at its
// first place: the driver cares about faults, not about which module saw them.
QList<TroubleCode> distinctCodes(const TroubleCodeScan& scan);

// One code as the simple card lists it: its first place decides its kind.
struct DriverCode {
    TroubleCode code;
    CodeSectionKind kind;
    bool operator==(const DriverCode&) const = default;
};
// distinctCodes with the kind of each.
QList<DriverCode> driverCodes(const TroubleCodeScan& scan);
// "Mémorisé" / "Stored", "En attente" / "Pending", "Permanent".
QString codeKindLabel(CodeSectionKind kind);
// Why a permanent code is still there after a clearing; empty when the
// reading has none.
QString permanentCodeNote(const TroubleCodeScan& scan);

// How the simple card judges the car.
enum class CodeState {
    unread,      // no reading yet
    storedFault, // at least one confirmed fault
    otherFault,  // codes, none of them stored
    clean,       // a reading without codes
};
CodeState codeState(const std::optional<TroubleCodeScan>& scan);

// "1 défaut trouvé", "3 défauts trouvés", "3 faults found"; "Aucun défaut" for 0.
QString faultCountText(int count);
// The simple card's headline: what runs, what to do, or what was found.
QString codeHeadline(bool busy, const std::optional<TroubleCodeScan>& scan, LinkStatus status);
