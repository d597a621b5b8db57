#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reading the adapter's reply text. All pure functions: hexadecimal is upper
// case, a byte is two digits. Any text at all is a valid input: what cannot be
// read gives nothing, never a guess.
namespace obd {

// Every space removed, upper-cased.
QString clean(const QString& reply);

// The cleaned reply split into lines, without empty lines, the adapter's
// status lines ("SEARCHING...", "OK", "BUS INIT: ...") and lines carrying an
// error word (a frame flagged "<DATA ERROR" has no trustworthy data).
QStringList lines(const QString& reply);

// How the adapter prints CAN frames: headers off (ATH0: byte-count and "0:"
// frame lines), or headers on with 11-bit ("7E8") or 29-bit ("18DAF110")
// identifiers before each frame's protocol control byte.
enum class CanIds { none, bits11, bits29 };

// One message of a reply: the responding module's identifier (empty with
// headers off) and its data, cut to the length the message announced.
struct ModuleReply {
    QString id; // "7E8"
    QByteArray data;
    // False when frames are missing: fewer bytes came than the message announced.
    bool complete = true;
    bool operator==(const ModuleReply&) const = default;
};

// Every message of the reply, in the order their first lines came. Consecutive
// frames join their message in sequence-number order, up to the first missing
// one; padding after the announced length is cut. Messages without data and
// "response pending" ones (7F xx 78) are left out: the real answer follows
// those. With headers off a
// line that is neither a byte count nor a frame is a message of its own, as
// each line is on buses other than CAN.
QList<ModuleReply> messages(const QString& reply, CanIds ids = CanIds::none);

// The messages of a reply read with headers off, one line each, as
// hexadecimal text.
QString merged(const QString& reply);

// Hexadecimal pairs read from the start, up to the first pair that is not hex.
QByteArray bytes(const QString& text);

// The data bytes after `prefix` (e.g. "410C") in the first line of merged()
// whose first occurrence of it is byte-aligned; nothing when no line has it.
std::optional<QByteArray> payload(const QString& reply, const QString& prefix);

// NO DATA, ERROR (and every "… ERROR"), ?, UNABLE TO CONNECT, STOPPED,
// BUFFER FULL, BUS BUSY or LV RESET.
bool isErrorReply(const QString& reply);

// A negative response 7F xx 78: the module is still working on the answer.
bool isResponsePending(const QByteArray& data);

// A reply read with headers on, grouped by responding module in order of
// first appearance; a module's later message replaces its earlier one.
QList<ModuleReply> byModule(const QString& reply, CanIds ids = CanIds::bits11);

// What the adapter printed once the lines that answer nothing of this
// command are gone, with what went and why (for the connection journal):
// the echo of the command (clones that keep echo on after ATE0), a Bluetooth
// module's status lines ("+CONNECTING<<…", "CONNECT OK"), a line repeated
// right after itself (a CAN frame delivered twice) and, after an OBD request,
// a headers-off answer to the previous request that came late into this
// reply, and the previous reply repeated whole before this one's own answer.
struct TidyReply {
    QString text;
    QStringList dropped; // "écho : 010C", "bavardage Bluetooth : CONNECT OK", …
};
TidyReply tidyReply(const QString& reply, const QString& command, const QString& previousCommand = {},
                    const QString& previousReply = {});

// "410C" for "010C" (or "010C1", "010C0D"), "4202" for "020200", "62F190" for
// "22F190", "43" for "03"; empty for an AT or ST command.
QString answerPrefix(const QString& command);

// Two upper-case hexadecimal digits a byte ("0C"), four for a 16-bit value.
QString hexByte(int value);
QString hexWord(int value);

} // namespace obd
