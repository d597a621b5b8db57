#pragma once

#include "journals.h"
#include "time_text.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct ErrorJournalLimits {
    // The same error (text and stack) coming again within this time of its
    // previous occurrence is counted, not written again.
    std::chrono::milliseconds repeatWindow{std::chrono::minutes(1)};
    // How long counted repeats may wait before their count is written.
    std::chrono::milliseconds countDelay{std::chrono::seconds(5)};
    // Past this size the oldest entries go, down to `trimmedBytes`, so that a
    // trim is rare and the journal keeps its newest part.
    qint64 maxBytes = 1024 * 1024;
    qint64 trimmedBytes = 768 * 1024;
};

// erreurs.txt, one entry per error: "{date-time}  {error}\n{stack}\n\n". A
// fault that repeats (in every paint or tick) costs one entry: its repeats are
// counted in memory, and the entry gets a line "(survenue N fois, la dernière le
// {date-time})" when a different error comes, when the count has waited
// `countDelay`, or when the journal is finished. While that entry still ends the
// journal its count line is rewritten in place; otherwise a short note follows.
// Only the UI thread writes it.
class ErrorJournal {
public:
    using Clock = std::function<SystemTime()>;

    explicit ErrorJournal(ErrorJournalLimits limits = {}, Clock clock = &std::chrono::system_clock::now);

    // Writes the error's entry, or counts it as a repeat. True when a count now
    // waits to be written (the caller arranges a flush within `countDelay`).
    bool record(const QString& error, const QString& stack);

    // Writes the counts that wait.
    void flush();

    // Writes the counts and forgets the errors seen: the next one, even a
    // repeat, gets a whole entry (the end of a run).
    void finish();

    const ErrorJournalLimits& limits() const { return m_limits; }

private:
    struct Seen {
        int id;
        QString error;
        QString stack;
        SystemTime last;
        SystemTime firstPending;
        qint64 pending = 0;
    };
    // The entry or note that ends the file, whose count line can be rewritten.
    struct Tail {
        int seenId;
        bool note;
        qint64 countLineAt;
        qint64 end;
        qint64 count;
    };

    void writeEntry(Seen& seen, SystemTime when);
    void writeCount(Seen& seen);
    void trim(const QString& path, qint64 size);

    ErrorJournalLimits m_limits;
    Clock m_clock;
    std::vector<Seen> m_seen;
    std::optional<Tail> m_tail;
    int m_nextId = 0;
};

// The process's errors journal, written by the error capture. Counts are
// written by a timer, before an abnormal end, and when the application object
// goes away, so a normal exit loses none.
void appendError(const QString& error, const QString& stack);

// Writes every waiting count and ends the run's repeat counting.
void finishErrorJournal();

// Replaces the limits of the process's journal (tests pass shorter times).
void setErrorJournalLimits(const ErrorJournalLimits& limits);
