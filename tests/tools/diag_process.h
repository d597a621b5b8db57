#pragma once

// Runs the built qem_diag (QEM_DIAG_PATH, from tests/tools/CMakeLists.txt) in a
// child process that shares the test's private home, so it reads and writes
// the test's data folder and never the real one.

#include "child_process.h"

#include <nlohmann/json.hpp>

namespace qem_test {

struct DiagRun : ChildRun {
    QString errText() const { return QString::fromUtf8(err); }
    // stdout as one JSON value; a discarded value when it does not parse.
    nlohmann::ordered_json json() const {
        return nlohmann::ordered_json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    }
};

// `input` is what the person types; stdin is closed after it.
inline DiagRun runDiag(const QStringList& arguments, const QByteArray& input = {}, int limitMs = 60000) {
    ChildOptions options;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        options.environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    options.environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    options.input = input;
    options.limitMs = limitMs;
    return {runChild(QStringLiteral(QEM_DIAG_PATH), arguments, options)};
}

} // namespace qem_test

// Fails the test with the child's stderr when it did not end with `code`.
#define QEM_VERIFY_EXIT(run, code)                                                                           \
    do {                                                                                                     \
        QVERIFY2((run).finished, qPrintable(QStringLiteral("qem_diag did not finish: ") + (run).errText())); \
        QVERIFY2(                                                                                            \
            (run).exitCode == (code),                                                                        \
            qPrintable(QStringLiteral("exit %1, stderr: %2").arg((run).exitCode).arg((run).errText())));     \
    } while (false)

// Compares JSON values by their text, so a failure shows both.
#define QEM_COMPARE_JSON(actual, expected)                                                                   \
    QCOMPARE(QString::fromStdString((actual).dump()),                                                        \
             QString::fromStdString(nlohmann::ordered_json(expected).dump()))
