#include "background_pool.h"
#include "helper_process.h"
#include "platform.h"
#include "texts.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent>
#include <cstdint>
#include <vector>
#include <windows.h>

// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

namespace platform {

QString documentsFolder() {
    PWSTR path = nullptr;
    QString result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path)))
        result = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return result;
}

QString bluetoothSettingsPlace() {
    return tr(QStringLiteral("paramètres Windows"), QStringLiteral("Windows settings"));
}

namespace {

// Whether the registry names a default mail program (per user, then for the machine).
QCoro::Task<bool> hasDefaultMailClient(std::chrono::milliseconds wait) {
    static const QRegularExpression kValue(QStringLiteral("REG_SZ\\s+(.+)"));
    for (const QString& hive : {QStringLiteral("HKCU"), QStringLiteral("HKLM")}) {
        const QFuture<HelperRun> query =
            runHelper(QStringLiteral("reg"),
                      {QStringLiteral("query"), hive + QStringLiteral("\\SOFTWARE\\Clients\\Mail"),
                       QStringLiteral("/ve")},
                      wait);
        const HelperRun run = co_await query;
        if (run.end != HelperRun::End::exited || run.exitCode != 0)
            continue;
        const auto match = kValue.match(QString::fromLocal8Bit(run.output));
        if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
            co_return true;
    }
    co_return false;
}

// Simple MAPI's structures, as MAPI32.dll lays them out.
struct MapiRecipDescW {
    ULONG ulReserved;
    ULONG ulRecipClass;
    PWSTR lpszName;
    PWSTR lpszAddress;
    ULONG ulEIDSize;
    void* lpEntryID;
};
struct MapiFileDescW {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    PWSTR lpszPathName;
    PWSTR lpszFileName;
    void* lpFileType;
};
struct MapiMessageW {
    ULONG ulReserved;
    PWSTR lpszSubject;
    PWSTR lpszNoteText;
    PWSTR lpszMessageType;
    PWSTR lpszDateReceived;
    PWSTR lpszConversationID;
    ULONG flFlags;
    MapiRecipDescW* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDescW* lpRecips;
    ULONG nFileCount;
    MapiFileDescW* lpFiles;
};
using MapiSendMailW = ULONG(WINAPI*)(ULONG_PTR, ULONG_PTR, MapiMessageW*, ULONG, ULONG);
constexpr ULONG kMapiTo = 1;
constexpr ULONG kMapiLogonUiAndDialog = 0x1 | 0x8;
constexpr ULONG kMapiUserAbort = 1;

std::vector<wchar_t> wide(const QString& text) {
    std::vector<wchar_t> chars(size_t(text.size()) + 1, L'\0');
    text.toWCharArray(chars.data());
    return chars;
}

// Blocks while the mail window is open: run on a worker thread. -1 when
// MAPI32.dll or its function is missing.
long sendWithMapi(MailDraft draft) {
    HMODULE mapi = LoadLibraryW(L"MAPI32.dll");
    if (!mapi)
        return -1;
    const auto send =
        reinterpret_cast<MapiSendMailW>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMailW")));
    if (!send) {
        FreeLibrary(mapi);
        return -1;
    }
    std::vector<wchar_t> name = wide(draft.address);
    std::vector<wchar_t> address = wide(QStringLiteral("SMTP:") + draft.address);
    std::vector<wchar_t> path = wide(QDir::toNativeSeparators(draft.file));
    std::vector<wchar_t> fileName = wide(QFileInfo(draft.file).fileName());
    std::vector<wchar_t> subject = wide(draft.subject);
    std::vector<wchar_t> body = wide(draft.body);
    MapiRecipDescW recipient{};
    recipient.ulRecipClass = kMapiTo;
    recipient.lpszName = name.data();
    recipient.lpszAddress = address.data();
    MapiFileDescW file{};
    file.nPosition = ULONG(-1);
    file.lpszPathName = path.data();
    file.lpszFileName = fileName.data();
    MapiMessageW message{};
    message.lpszSubject = subject.data();
    message.lpszNoteText = body.data();
    message.nRecipCount = draft.address.isEmpty() ? 0 : 1;
    message.lpRecips = draft.address.isEmpty() ? nullptr : &recipient;
    message.nFileCount = 1;
    message.lpFiles = &file;
    const ULONG result = send(0, 0, &message, kMapiLogonUiAndDialog, 0);
    FreeLibrary(mapi);
    return long(result);
}

} // namespace

QCoro::Task<MailHandOver> sendMailWithAttachment(MailDraft draft, MailTimings timings) {
    if (!co_await hasDefaultMailClient(timings.queryWait))
        co_return MailHandOver::unavailable;
    const QFuture<long> sending = QtConcurrent::run(&backgroundPool(), sendWithMapi, draft);
    const long result = co_await sending;
    if (result == 0)
        co_return MailHandOver::attached;
    co_return result == long(kMapiUserAbort) ? MailHandOver::cancelled : MailHandOver::unavailable;
}

QCoro::Task<FileShown> showFileInFolder(QString path, MailTimings) {
    // Explorer parses its own command line: the argument goes as one piece.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(path)));
    qint64 pid = 0;
    co_return explorer.startDetached(&pid) ? FileShown::selected : FileShown::notShown;
}

bool openAddress(const QUrl& address) {
    const std::vector<wchar_t> text = wide(QString::fromUtf8(address.toEncoded()));
    return reinterpret_cast<INT_PTR>(
               ShellExecuteW(nullptr, L"open", text.data(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

QString fileManagerWindow() {
    return tr(QStringLiteral("la fenêtre de l'Explorateur"), QStringLiteral("the File Explorer window"));
}

FileMove moveWithoutReplacing(const QString& from, const QString& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()), 0))
        return FileMove::moved;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FileMove::targetExists
                                                                       : FileMove::failed;
}

} // namespace platform
