#include "stack_trace.h"

#include <QStringList>
#include <windows.h>

// dbghelp.h uses the types of windows.h without including it.
#include <dbghelp.h>

QString currentStackTrace(int skip) {
    constexpr USHORT maxFrames = 64;
    void* frames[maxFrames];
    const USHORT count = CaptureStackBackTrace(static_cast<DWORD>(1 + skip), maxFrames, frames, nullptr);
    HANDLE process = GetCurrentProcess();
    static const bool symbolsReady = SymInitialize(process, nullptr, TRUE);
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<DWORD64>(frames[i]);
        QString name = QStringLiteral("0x%1").arg(address, 0, 16);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        if (symbolsReady && SymFromAddr(process, address, nullptr, symbol))
            name = QString::fromLocal8Bit(symbol->Name) + u' ' + name;
        lines << QStringLiteral("#%1 %2").arg(i).arg(name);
    }
    return lines.join(u'\n');
}
