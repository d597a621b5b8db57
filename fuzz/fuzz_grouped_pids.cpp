// Fuzz target: the reply to a request naming several service-01 PIDs. The
// first byte picks how many PIDs were asked (one to six), the next bytes name
// them, the rest is the adapter's reply text. Whatever the reply, a value may
// only land under a PID that was asked, with that PID's own length.

#include "diagnostics/grouped_pids.h"
#include "diagnostics/signal_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t count = 1 + data[0] % kMaxPidsPerRequest;
    if (size < 1 + count)
        return 0;
    QList<quint8> pids;
    for (size_t i = 0; i < count; ++i)
        pids.append(data[1 + i]);
    const QString reply = fuzz::reply(data + 1 + count, size - 1 - count);

    const QString request = groupedRequest(pids);
    FUZZ_CHECK(request.size() == 2 + 2 * pids.size() + 1 && request.startsWith(QStringLiteral("01")));

    const GroupedReply parsed = parseGroupedReply(reply, pids);
    if (parsed.outcome != GroupedReply::Outcome::answered)
        FUZZ_CHECK(parsed.data.empty());
    for (const auto& [pid, bytes] : parsed.data) {
        FUZZ_CHECK(pids.contains(pid));
        const std::optional<Sig> sig = sigForPid(pid);
        FUZZ_CHECK(sig.has_value());
        FUZZ_CHECK(bytes.size() == signalDef(*sig).dataBytes);
    }
    return 0;
}
