#include "error_journal.h"

#include "app_error.h"
#include "data_folder.h"
#include "logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace {

// Distinct errors followed at once; a flood of more kinds than this is rare,
// and each kind forgotten only costs one more whole entry.
constexpr std::size_t kFollowedErrors = 8;

std::optional<QString> errorsJournalPath() {
    try {
        return dataFile(QLatin1String(kErrorsJournal));
    } catch (const AppError&) {
        return std::nullopt;
    }
}

QByteArray countLine(bool note, qint64 count, SystemTime last) {
    const QString text =
        note ? QStringLiteral("(survenue encore %1 fois, la dernière le %2 ; même pile que plus haut)")
             : QStringLiteral("(survenue %1 fois, la dernière le %2)");
    return (text.arg(count).arg(dateTimeText(last)) + u'\n').toUtf8();
}

// "2026-01-31 14:05:09.123" at `at`: how every entry and note begins.
bool startsWithDateTime(const QByteArray& bytes, qsizetype at) {
    static constexpr char kForm[] = "dddd-dd-dd dd:dd:dd.ddd";
    constexpr qsizetype length = sizeof(kForm) - 1;
    if (at + length > bytes.size())
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = bytes[at + i];
        if (kForm[i] == 'd' ? (c < '0' || c > '9') : c != kForm[i])
            return false;
    }
    return true;
}

// An entry begins the file or follows a blank line, with its date-time.
bool entryStartsAt(const QByteArray& bytes, qsizetype at) {
    return startsWithDateTime(bytes, at) &&
           (at == 0 || (at >= 2 && bytes[at - 1] == '\n' && bytes[at - 2] == '\n'));
}

// Where to cut so that at most `keep` bytes of whole entries remain; when the
// newest entry alone is longer, it is kept whole. 0 when nothing can go.
qsizetype trimPoint(const QByteArray& bytes, qint64 keep) {
    for (qsizetype at = bytes.indexOf("\n\n", std::max<qsizetype>(0, bytes.size() - keep - 2)); at >= 0;
         at = bytes.indexOf("\n\n", at + 1))
        if (entryStartsAt(bytes, at + 2))
            return at + 2;
    for (qsizetype at = bytes.lastIndexOf("\n\n"); at >= 0;
         at = at > 0 ? bytes.lastIndexOf("\n\n", at - 1) : -1)
        if (entryStartsAt(bytes, at + 2))
            return at + 2;
    return 0;
}

} // namespace

ErrorJournal::ErrorJournal(ErrorJournalLimits limits, Clock clock)
    : m_limits(limits), m_clock(std::move(clock)) {}

bool ErrorJournal::record(const QString& error, const QString& stack) {
    const SystemTime now = m_clock();
    auto same = std::find_if(m_seen.begin(), m_seen.end(),
                             [&](const Seen& seen) { return seen.error == error && seen.stack == stack; });
    if (same != m_seen.end() && now >= same->last && now - same->last <= m_limits.repeatWindow) {
        if (same->pending == 0)
            same->firstPending = now;
        ++same->pending;
        same->last = now;
        return true;
    }

    // A different error: the counts go first, so the journal keeps the order
    // in which things happened.
    flush();
    int id;
    if (same != m_seen.end()) {
        same->last = now;
        id = same->id;
    } else {
        std::erase_if(m_seen, [&](const Seen& seen) { return now - seen.last > m_limits.repeatWindow; });
        if (m_seen.size() >= kFollowedErrors)
            m_seen.erase(std::min_element(m_seen.begin(), m_seen.end(),
                                          [](const Seen& a, const Seen& b) { return a.last < b.last; }));
        id = m_nextId++;
        m_seen.push_back(Seen{id, error, stack, now, now, 0});
    }
    const auto seen = std::find_if(m_seen.begin(), m_seen.end(), [id](const Seen& s) { return s.id == id; });
    writeEntry(*seen, now);
    return false;
}

void ErrorJournal::flush() {
    std::vector<Seen*> waiting;
    for (Seen& seen : m_seen)
        if (seen.pending > 0)
            waiting.push_back(&seen);
    std::sort(waiting.begin(), waiting.end(),
              [](const Seen* a, const Seen* b) { return a->firstPending < b->firstPending; });
    for (Seen* seen : waiting)
        writeCount(*seen);
}

void ErrorJournal::finish() {
    flush();
    m_seen.clear();
    m_tail.reset();
}

void ErrorJournal::writeEntry(Seen& seen, SystemTime when) {
    const auto path = errorsJournalPath();
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::Append)) {
        m_tail.reset();
        return;
    }
    const QByteArray head =
        (dateTimeText(when) + QStringLiteral("  ") + seen.error + u'\n' + seen.stack + u'\n').toUtf8();
    const qint64 start = file.size();
    const bool written = file.write(head + '\n') == head.size() + 1 && file.flush();
    const qint64 end = file.size();
    file.close();
    if (written)
        m_tail = Tail{seen.id, false, start + head.size(), end, 1};
    else
        m_tail.reset();
    trim(*path, end);
}

void ErrorJournal::writeCount(Seen& seen) {
    const qint64 count = std::exchange(seen.pending, 0);
    const auto path = errorsJournalPath();
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const qint64 size = file.size();
    bool written = false;
    if (m_tail && m_tail->seenId == seen.id && m_tail->end == size) {
        // The entry still ends the journal: its count line is rewritten.
        const QByteArray line = countLine(m_tail->note, m_tail->count + count, seen.last);
        written = file.resize(m_tail->countLineAt) && file.seek(m_tail->countLineAt) &&
                  file.write(line + '\n') == line.size() + 1 && file.flush();
        if (written) {
            m_tail->count += count;
            m_tail->end = file.size();
        }
    } else {
        const QByteArray head =
            (dateTimeText(seen.firstPending) + QStringLiteral("  ") + seen.error + u'\n').toUtf8();
        const QByteArray line = countLine(true, count, seen.last);
        written = file.seek(size) && file.write(head + line + '\n') == head.size() + line.size() + 1 &&
                  file.flush();
        if (written)
            m_tail = Tail{seen.id, true, size + head.size(), file.size(), count};
    }
    if (!written)
        m_tail.reset();
    const qint64 end = file.size();
    file.close();
    trim(*path, end);
}

void ErrorJournal::trim(const QString& path, qint64 size) {
    if (size <= m_limits.maxBytes)
        return;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = in.readAll();
    in.close();
    const qsizetype cut = trimPoint(bytes, m_limits.trimmedBytes);
    if (cut <= 0)
        return;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.constData() + cut, bytes.size() - cut) < 0 ||
        !out.flush() || !out.commit()) {
        qCWarning(lcCore) << "errors journal not trimmed:" << out.errorString();
        return;
    }
    if (m_tail && m_tail->end == bytes.size() && m_tail->countLineAt >= cut) {
        m_tail->countLineAt -= cut;
        m_tail->end -= cut;
    } else {
        m_tail.reset();
    }
}

namespace {

struct ProcessJournal {
    ErrorJournal journal;
    bool flushScheduled = false;
    bool exitHooked = false;
};

ProcessJournal& processJournal() {
    static ProcessJournal instance;
    return instance;
}

void flushProcessJournal() {
    ProcessJournal& process = processJournal();
    process.flushScheduled = false;
    process.journal.flush();
}

} // namespace

void appendError(const QString& error, const QString& stack) {
    ProcessJournal& process = processJournal();
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !process.exitHooked) {
        // Run when the application object goes: a normal exit loses no count.
        process.exitHooked = true;
        qAddPostRoutine(&finishErrorJournal);
    }
    if (!process.journal.record(error, stack) || process.flushScheduled)
        return;
    if (!app) {
        process.journal.flush();
        return;
    }
    process.flushScheduled = true;
    QTimer::singleShot(process.journal.limits().countDelay, app, &flushProcessJournal);
}

void finishErrorJournal() {
    processJournal().journal.finish();
}

void setErrorJournalLimits(const ErrorJournalLimits& limits) {
    ProcessJournal& process = processJournal();
    process.journal.finish();
    process.journal = ErrorJournal(limits);
}
