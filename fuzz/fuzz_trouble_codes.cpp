// Trouble codes of services 03, 07 and 0A on every bus, and the clear's
// confirmation.

#include "diagnostics/trouble_codes.h"
#include "fuzz_support.h"

namespace {

bool isCodeText(const QString& code) {
    return code.size() == 5 && QStringLiteral("PCBU").contains(code[0]) && code[1] >= u'0' &&
           code[1] <= u'3' && fuzz::isUpperHex(code.mid(2)) && code != QLatin1String("P0000");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = fuzz::reply(data, size);
    for (const ObdBus bus : {ObdBus::can11, ObdBus::can29, ObdBus::nonCan}) {
        for (const quint8 positive : {0x43, 0x47, 0x4A}) {
            const QList<TroubleCode> codes = parseCodes(reply, positive, bus);
            for (qsizetype i = 0; i < codes.size(); ++i) {
                FUZZ_CHECK(isCodeText(codes[i].code));
                FUZZ_CHECK(!codes[i].module.isEmpty());
            }
        }
    }
    isClearConfirmed(reply);
    for (const ObdBus bus : {ObdBus::can11, ObdBus::can29, ObdBus::nonCan}) {
        engineModuleId(reply, bus);
        // Every module once, each monitor with one of its three states.
        const QList<ModuleReadiness> modules = parseReadiness(reply, reply, bus);
        for (const ModuleReadiness& module : modules) {
            FUZZ_CHECK(!module.module.isEmpty());
            FUZZ_CHECK(module.sinceClear.codeCount >= 0 && module.sinceClear.codeCount <= 0x7F);
            FUZZ_CHECK(module.sinceClear.monitors.size() == 11 || module.sinceClear.monitors.size() == 9);
        }
        const ReadinessSummary summary = summarizeReadiness(modules);
        FUZZ_CHECK(summary.incomplete() <= summary.monitors.size());
        readinessRows(modules);
    }
    return 0;
}
