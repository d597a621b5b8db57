// Fuzz target: the custom-channel formula evaluator. The first input byte says
// how many reply bytes follow (0 to 8); the rest is the formula, in UTF-8.

#include "recording/formula.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t count = data[0] % 9;
    if (size < 1 + count)
        return 0;
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), qsizetype(count));
    const QString formula =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1 + count), qsizetype(size - 1 - count));
    try {
        evaluate(formula, reply);
    } catch (const FormulaError&) {
        // A refused formula is an answer, not a fault.
    }
    return 0;
}
