// Reply cleaning, splitting and reassembly: obd::clean, lines, messages,
// merged, bytes, payload, byModule, isErrorReply.

#include "fuzz_support.h"
#include "link/obd_reply.h"

#include <QSet>
#include <iterator>

namespace {

void checkMessages(const QList<obd::ModuleReply>& messages, qsizetype idLength) {
    for (const obd::ModuleReply& message : messages) {
        FUZZ_CHECK(!message.data.isEmpty());
        FUZZ_CHECK(message.data.size() <= 0xFFF); // the longest length a byte count can announce
        FUZZ_CHECK(!obd::isResponsePending(message.data));
        FUZZ_CHECK(message.id.size() == idLength && fuzz::isUpperHex(message.id));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = fuzz::reply(data, size);

    const QString cleaned = obd::clean(reply);
    FUZZ_CHECK(!cleaned.contains(u' '));
    for (const QString& line : obd::lines(reply)) {
        FUZZ_CHECK(!line.isEmpty());
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    }

    checkMessages(obd::messages(reply), 0);
    checkMessages(obd::messages(reply, obd::CanIds::bits11), 3);
    checkMessages(obd::messages(reply, obd::CanIds::bits29), 8);

    for (const obd::CanIds ids : {obd::CanIds::bits11, obd::CanIds::bits29}) {
        const QList<obd::ModuleReply> modules = obd::byModule(reply, ids);
        checkMessages(modules, ids == obd::CanIds::bits11 ? 3 : 8);
        QSet<QString> seen;
        for (const obd::ModuleReply& module : modules) {
            FUZZ_CHECK(!seen.contains(module.id));
            seen.insert(module.id);
        }
    }

    const QString merged = obd::merged(reply);
    if (!merged.isEmpty()) {
        for (const QString& line : merged.split(u'\n')) {
            FUZZ_CHECK(!line.isEmpty() && line.size() % 2 == 0 && fuzz::isUpperHex(line));
            FUZZ_CHECK(obd::bytes(line).size() * 2 == line.size());
        }
    }

    // Tidying only takes lines away: what it keeps is in the reply, and a
    // reply it finds nothing to drop in comes back unchanged.
    static const char* const commands[][2] = {
        {"010D", "010C"}, {"ATI", ""}, {"03", "0101"}, {"0111", "010C050D"}};
    const auto& [command, previous] = commands[size % std::size(commands)];
    const obd::TidyReply tidy = obd::tidyReply(reply, QLatin1String(command), QLatin1String(previous));
    FUZZ_CHECK(tidy.text.size() <= reply.size());
    if (tidy.dropped.isEmpty())
        FUZZ_CHECK(tidy.text == reply);
    for (const QString& line : tidy.text.split(u'\r'))
        FUZZ_CHECK(reply.contains(line));

    FUZZ_CHECK(obd::bytes(cleaned).size() <= cleaned.size() / 2);
    // One positive response sought, picked by the input's length.
    static const char* const prefixes[] = {"410C", "4902", "62F190", "4202", "46A0", "7C0A"};
    const QString prefix = QLatin1String(prefixes[size % std::size(prefixes)]);
    if (obd::payload(reply, prefix))
        FUZZ_CHECK(merged.contains(prefix));
    obd::isErrorReply(reply);
    return 0;
}
