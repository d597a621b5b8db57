#include "obd_reply.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace obd {

namespace {

// ISO 15765-2 on classic CAN: a first frame carries 6 data bytes, each
// consecutive frame 7.
constexpr int kFirstFrameBytes = 6;
constexpr int kConsecutiveFrameBytes = 7;

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool isAllHex(QStringView text) {
    return std::all_of(text.begin(), text.end(), isHexDigit);
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    return (u | 0x20) - u'a' + 10;
}

// "0:490201…": one hex digit and a colon, as an adapter prints ISO 15765 frames
// with headers off.
bool isFrameLine(const QString& line) {
    return line.size() >= 2 && isHexDigit(line[0]) && line[1] == u':';
}

// "014": the byte count an adapter prints before a multi-frame message with headers off.
bool isCountLine(const QString& line) {
    return line.size() == 3 && isAllHex(line);
}

bool isStatusLine(const QString& line) {
    return line.startsWith(QLatin1String("SEARCHING")) || line == QLatin1String("OK") ||
           line.startsWith(QLatin1String("BUSINIT"));
}

// As they read once spaces are gone; "ERROR" covers CAN ERROR, BUS ERROR,
// FB ERROR, <DATA ERROR, <RX ERROR and BUS INIT: ...ERROR.
constexpr const char* kErrorWords[] = {"NODATA",     "ERROR",   "?",       "UNABLE",
                                       "BUFFERFULL", "BUSBUSY", "LVRESET", "STOPPED"};

bool hasErrorWord(const QString& cleaned) {
    return std::any_of(std::begin(kErrorWords), std::end(kErrorWords),
                       [&cleaned](const char* word) { return cleaned.contains(QLatin1String(word)); });
}

// Consecutive frames a message of `total` bytes takes after its first frame.
qsizetype consecutiveFrames(int total) {
    return total > kFirstFrameBytes
               ? (total - kFirstFrameBytes + kConsecutiveFrameBytes - 1) / kConsecutiveFrameBytes
               : 0;
}

// A multi-frame message being put together. Position p holds the frame with
// sequence number p % 16; position 0 is the first frame.
struct Assembly {
    qsizetype message = 0;                   // its index among the messages
    std::optional<int> total;                // the announced byte count; nothing for frame lines without one
    QList<std::optional<QByteArray>> frames; // grows as frames are placed
    int lastSequence = -1;

    Assembly(qsizetype index, std::optional<int> count) : message(index), total(count) {}

    // False when the frame has no place here. Without a byte count, frames are
    // taken as they come, and a frame 0 that does not follow frame F starts
    // another message.
    bool place(int sequence, const QByteArray& data) {
        if (!total) {
            if (sequence == 0 && !frames.isEmpty() && lastSequence != 0x0F)
                return false;
            frames.append(data);
            lastSequence = sequence;
            return true;
        }
        const qsizetype count = 1 + consecutiveFrames(*total);
        for (qsizetype p = sequence; p < count; p += 16) {
            if (p >= frames.size())
                frames.resize(p + 1);
            if (!frames[p]) {
                frames[p] = data;
                return true;
            }
        }
        return false;
    }

    // The frames in order up to the first missing or short one, cut to the
    // announced length.
    QByteArray data() const {
        QByteArray out;
        for (qsizetype p = 0; p < frames.size() && frames[p]; ++p) {
            if (!total) {
                out += *frames[p];
                continue;
            }
            const int size = p == 0 ? kFirstFrameBytes : kConsecutiveFrameBytes;
            out += frames[p]->left(size);
            if (frames[p]->size() < size)
                break;
        }
        if (total && out.size() > *total)
            out.truncate(*total);
        return out;
    }
};

class MessageReader {
public:
    explicit MessageReader(CanIds ids) : m_ids(ids) {}

    void read(const QString& line) {
        if (m_ids == CanIds::none)
            readWithoutHeaders(line);
        else
            readWithHeaders(line);
    }

    QList<ModuleReply> finish() {
        for (const Assembly& assembly : m_assemblies) {
            ModuleReply& message = m_messages[assembly.message];
            message.data = assembly.data();
            message.complete = !assembly.total || message.data.size() >= *assembly.total;
        }
        m_messages.removeIf([](const ModuleReply& message) {
            return message.data.isEmpty() || isResponsePending(message.data);
        });
        return m_messages;
    }

private:
    Assembly& start(const QString& id, std::optional<int> total) {
        m_messages.append({id, {}});
        m_assemblies.append(Assembly(m_messages.size() - 1, total));
        m_open[id] = m_assemblies.size() - 1;
        return m_assemblies.last();
    }

    Assembly* openAssembly(const QString& id) {
        const auto it = m_open.constFind(id);
        return it == m_open.cend() ? nullptr : &m_assemblies[*it];
    }

    void readWithoutHeaders(const QString& line) {
        if (isCountLine(line)) {
            start(QString(), line.toInt(nullptr, 16));
        } else if (isFrameLine(line)) {
            const int sequence = hexValue(line[0]);
            const QByteArray data = bytes(line.mid(2));
            Assembly* open = openAssembly(QString());
            if ((!open || !open->place(sequence, data)) && sequence == 0)
                start(QString(), std::nullopt).place(0, data);
        } else if (QByteArray data = bytes(line); !data.isEmpty()) {
            m_messages.append({QString(), std::move(data)});
        }
    }

    // "7E8" + protocol control byte + data, or the same after "18DAF110".
    void readWithHeaders(const QString& line) {
        const qsizetype idLength = m_ids == CanIds::bits11 ? 3 : 8;
        if (line.size() < idLength + 2 || (line.size() - idLength) % 2 != 0 || !isAllHex(line))
            return;
        const QString id = line.left(idLength);
        const QByteArray frame = bytes(line.mid(idLength));
        const int pci = static_cast<quint8>(frame[0]);
        switch (pci >> 4) {
        case 0: // single frame
            if (pci > 0)
                m_messages.append({id, frame.mid(1, pci)});
            break;
        case 1: // first frame
            if (frame.size() >= 2)
                start(id, (pci & 0x0F) << 8 | static_cast<quint8>(frame[1])).place(0, frame.mid(2));
            break;
        case 2: // consecutive frame; without its first frame it belongs to nothing
            if (Assembly* open = openAssembly(id))
                open->place(pci & 0x0F, frame.mid(1));
            break;
        default: // flow control
            break;
        }
    }

    CanIds m_ids;
    QList<ModuleReply> m_messages;
    QList<Assembly> m_assemblies;
    QHash<QString, qsizetype> m_open; // module → its latest multi-frame message
};

} // namespace

QString clean(const QString& reply) {
    QString text = reply;
    text.remove(u' ');
    return text.toUpper();
}

QStringList lines(const QString& reply) {
    QStringList result;
    const QString text = clean(reply);
    qsizetype start = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != u'\r' && text[at] != u'\n')
            continue;
        const QString line = text.sliced(start, at - start).trimmed();
        start = at + 1;
        if (!line.isEmpty() && !isStatusLine(line) && !hasErrorWord(line))
            result << line;
    }
    return result;
}

QList<ModuleReply> messages(const QString& reply, CanIds ids) {
    MessageReader reader(ids);
    for (const QString& line : lines(reply))
        reader.read(line);
    return reader.finish();
}

QString merged(const QString& reply) {
    QStringList texts;
    for (const ModuleReply& message : messages(reply))
        texts << QString::fromLatin1(message.data.toHex().toUpper());
    return texts.join(u'\n');
}

QByteArray bytes(const QString& text) {
    QByteArray result;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        if (!isHexDigit(text[i]) || !isHexDigit(text[i + 1]))
            break;
        result.append(static_cast<char>(hexValue(text[i]) * 16 + hexValue(text[i + 1])));
    }
    return result;
}

std::optional<QByteArray> payload(const QString& reply, const QString& prefix) {
    for (const QString& line : merged(reply).split(u'\n')) {
        const qsizetype at = line.indexOf(prefix);
        if (at >= 0 && at % 2 == 0)
            return bytes(line.mid(at + prefix.size()));
    }
    return std::nullopt;
}

bool isErrorReply(const QString& reply) {
    return hasErrorWord(clean(reply));
}

bool isResponsePending(const QByteArray& data) {
    return data.size() >= 3 && static_cast<quint8>(data[0]) == 0x7F && static_cast<quint8>(data[2]) == 0x78;
}

QList<ModuleReply> byModule(const QString& reply, CanIds ids) {
    QList<ModuleReply> modules;
    for (ModuleReply& message : messages(reply, ids)) {
        const auto same = [&message](const ModuleReply& module) {
            return module.id == message.id;
        };
        if (const auto it = std::find_if(modules.begin(), modules.end(), same); it != modules.end())
            it->data = std::move(message.data);
        else
            modules << std::move(message);
    }
    return modules;
}

QString hexByte(int value) {
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexWord(int value) {
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

namespace {

// Status lines of Bluetooth serial modules (HC-05 and the like) that some
// adapters let through: they start with "+" or announce the radio link.
bool isChatter(const QString& line) {
    const QString upper = line.trimmed().toUpper();
    return upper.startsWith(u'+') || upper == QLatin1String("CONNECTED") ||
           upper == QLatin1String("CONNECTING") || upper == QLatin1String("DISCONNECTED") ||
           upper.startsWith(QLatin1String("CONNECT OK")) || upper.startsWith(QLatin1String("DISCONNECT "));
}

} // namespace

QString answerPrefix(const QString& command) {
    QString text = clean(command);
    if (text.size() < 2 || !isAllHex(text))
        return {};
    if (text.size() % 2 == 1)
        text.chop(1); // the number of answers to wait for
    const int service = hexValue(text[0]) * 16 + hexValue(text[1]);
    if (service >= 0x40)
        return {};
    const qsizetype args = service == 0x22                                                              ? 4
                           : (service == 0x01 || service == 0x02 || service == 0x06 || service == 0x09) ? 2
                                                                                                        : 0;
    if (text.size() < 2 + args)
        return {};
    return hexByte(service + 0x40) + text.mid(2, args);
}

namespace {

// The answer prefixes a request accepts: one per PID of a service-01 or -02
// request naming several ("010C0D" takes 410C… and 410D…), otherwise one.
QStringList acceptedPrefixes(const QString& command) {
    const QString first = answerPrefix(command);
    if (first.size() != 4 || (first[1] != u'1' && first[1] != u'2'))
        return first.isEmpty() ? QStringList() : QStringList{first};
    QString text = clean(command);
    if (text.size() % 2 == 1)
        text.chop(1);
    const qsizetype step = first[1] == u'1' ? 2 : 4; // service 02 names a frame after each PID
    QStringList prefixes;
    for (qsizetype at = 2; at + 2 <= text.size(); at += step)
        prefixes << first.left(2) + text.mid(at, 2);
    return prefixes;
}

} // namespace

namespace {

// The lines of a reply that carry something, cleaned.
QStringList contentLines(const QStringList& lines) {
    QStringList content;
    for (const QString& line : lines) {
        const QString cleaned = clean(line).trimmed();
        if (!cleaned.isEmpty())
            content << cleaned;
    }
    return content;
}

// A multi-frame answer (headers off) whose frames carry fewer bytes than its
// count line announced: the adapter stopped early (it was told to wait for
// one frame), so no late copy of it comes, only the whole answer later.
bool isCutMultiFrame(const QStringList& lines) {
    int announced = 0;
    int carried = 0;
    for (const QString& line : lines) {
        if (isCountLine(line))
            announced += hexValue(line[0]) * 256 + hexValue(line[1]) * 16 + hexValue(line[2]);
        else if (isFrameLine(line))
            carried += int(clean(line.mid(2)).size() / 2);
    }
    return announced > 0 && carried < announced;
}

// The previous reply again at the start of this one, with more after it: a
// late copy of that answer (a repeat of the same request's answer alone is
// this answer, and stays; so does the whole answer after a cut one).
void dropRepeatedReply(QStringList& kept, const QString& previousReply, QStringList& dropped) {
    const QStringList previous =
        contentLines(previousReply.split(QRegularExpression(QStringLiteral("[\\r\\n]"))));
    if (previous.isEmpty() || contentLines(kept).size() <= previous.size() || isCutMultiFrame(previous))
        return;
    qsizetype matched = 0;
    qsizetype end = 0;
    for (; end < kept.size() && matched < previous.size(); ++end) {
        const QString cleaned = clean(kept[end]).trimmed();
        if (cleaned.isEmpty())
            continue;
        if (cleaned != previous[matched])
            return;
        ++matched;
    }
    for (qsizetype i = 0; i < end; ++i) {
        const QString line = kept.takeFirst();
        if (!line.trimmed().isEmpty())
            dropped << QStringLiteral("réponse périmée : ") + line.trimmed();
    }
}

} // namespace

TidyReply tidyReply(const QString& reply, const QString& command, const QString& previousCommand,
                    const QString& previousReply) {
    TidyReply tidy;
    const QString echo = clean(command);
    const QStringList expected = acceptedPrefixes(command);
    QString stale = answerPrefix(previousCommand);
    if (expected.contains(stale))
        stale.clear();
    auto isStale = [&](const QString& data) {
        return !stale.isEmpty() && data.startsWith(stale);
    };
    QStringList kept;
    QString last;
    bool anyKept = false;
    // A late multi-frame answer: its byte count line, then frames 0: to F:.
    bool inStaleFrames = false;
    // With headers off a first frame comes with its byte count line: a first
    // frame delivered twice repeats the pair. A count line right after the
    // pair it repeats waits for the next line to tell.
    QString lastCount;
    QString heldCount;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= reply.size(); ++at) {
        if (at < reply.size() && reply[at] != u'\r' && reply[at] != u'\n')
            continue;
        const QString line = reply.sliced(start, at - start);
        start = at + 1;
        const QString cleaned = clean(line).trimmed();
        if (cleaned.isEmpty()) {
            kept << line;
            continue;
        }
        const bool frame = isFrameLine(cleaned);
        if (!heldCount.isEmpty()) {
            if (cleaned == last) {
                tidy.dropped << QStringLiteral("trame en double : ") + heldCount.trimmed();
                tidy.dropped << QStringLiteral("trame en double : ") + line.trimmed();
                heldCount.clear();
                continue;
            }
            kept << heldCount;
            last = clean(heldCount).trimmed();
            heldCount.clear();
        }
        if (isCountLine(cleaned) && cleaned == lastCount && !kept.isEmpty() &&
            isFrameLine(clean(kept.last()).trimmed()) && clean(kept.last()).trimmed()[0] == u'0') {
            heldCount = line;
            continue;
        }
        if (isCountLine(cleaned))
            lastCount = cleaned;
        if (inStaleFrames && frame && cleaned[0] != u'0') {
            tidy.dropped << QStringLiteral("réponse périmée : ") + line.trimmed();
            continue;
        }
        inStaleFrames = false;
        if (!anyKept && cleaned == echo && !echo.isEmpty()) {
            tidy.dropped << QStringLiteral("écho : ") + line.trimmed();
        } else if (isChatter(line)) {
            tidy.dropped << QStringLiteral("bavardage Bluetooth : ") + line.trimmed();
        } else if (cleaned == last) {
            tidy.dropped << QStringLiteral("trame en double : ") + line.trimmed();
        } else if (isAllHex(cleaned) && isStale(cleaned)) {
            tidy.dropped << QStringLiteral("réponse périmée : ") + line.trimmed();
        } else if (frame && cleaned[0] == u'0' && isStale(cleaned.mid(2))) {
            // Its byte count went just before.
            if (!kept.isEmpty() && isCountLine(clean(kept.last()).trimmed()))
                tidy.dropped << QStringLiteral("réponse périmée : ") + kept.takeLast().trimmed();
            tidy.dropped << QStringLiteral("réponse périmée : ") + line.trimmed();
            inStaleFrames = true;
        } else {
            kept << line;
            last = cleaned;
            anyKept = true;
        }
    }
    if (!heldCount.isEmpty())
        kept << heldCount;
    dropRepeatedReply(kept, previousReply, tidy.dropped);
    tidy.text = tidy.dropped.isEmpty() ? reply : kept.join(u'\r');
    return tidy;
}

} // namespace obd
