#include "drive.h"

#include "core/texts.h"
#include "diagnostics/signal_table.h"
#include "recording/channel_info.h"
#include "review/log_reader.h"

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <zlib.h>

namespace {

constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
// Deeper nesting than any log holds is refused: copying such a tree recurses.
constexpr int kMaxDepth = 64;

LogOpenError notALogObject() {
    return LogOpenError(tr(QStringLiteral("Ce fichier ne contient pas un trajet QEM lisible."),
                           QStringLiteral("This file does not hold a readable QEM drive.")));
}

LogOpenError damagedPayload() {
    return LogOpenError(
        tr(QStringLiteral("Les données du log ne se décompressent pas : fichier tronqué ou abîmé."),
           QStringLiteral("The log's data does not decompress: the file is truncated or damaged.")));
}

// The inflated bytes of a gzip stream, handed out one by one as the parser
// asks for them, so the log's text never exists whole in memory.
class InflateStream {
public:
    InflateStream(const QByteArray& gzip, qsizetype maxSize) : m_max(maxSize) {
        m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
        m_zs.avail_in = uInt(gzip.size());
        m_ok = inflateInit2(&m_zs, 15 + 16) == Z_OK; // gzip framing only
        m_started = m_ok;
        fill();
    }
    ~InflateStream() {
        if (m_started)
            inflateEnd(&m_zs);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool atEnd() const { return m_pos >= m_len; }
    const char& current() const { return m_buffer[m_pos]; }
    void advance() {
        if (++m_pos >= m_len)
            fill();
    }
    // The whole stream was read and its trailer (CRC, length) checked.
    bool complete() const { return m_ok && m_finished; }
    bool failed() const { return !m_ok; }

private:
    void fill() {
        m_pos = 0;
        m_len = 0;
        while (m_ok && !m_finished && m_len == 0) {
            m_zs.next_out = reinterpret_cast<Bytef*>(m_buffer.data());
            m_zs.avail_out = uInt(m_buffer.size());
            const int status = inflate(&m_zs, Z_NO_FLUSH);
            m_len = m_buffer.size() - m_zs.avail_out;
            m_total += qsizetype(m_len);
            if (m_total > m_max)
                m_ok = false;
            else if (status == Z_STREAM_END)
                m_finished = true;
            else if (status != Z_OK || (m_len == 0 && m_zs.avail_in == 0))
                m_ok = false;
        }
        if (!m_ok)
            m_len = 0;
    }

    z_stream m_zs{};
    std::array<char, 64 * 1024> m_buffer{};
    size_t m_pos = 0;
    size_t m_len = 0;
    qsizetype m_total = 0;
    qsizetype m_max;
    bool m_ok = false;
    bool m_started = false;
    bool m_finished = false;
};

class InflateIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    InflateIterator() = default;
    explicit InflateIterator(InflateStream* stream) : m_stream(stream) {}
    reference operator*() const { return m_stream->current(); }
    InflateIterator& operator++() {
        m_stream->advance();
        return *this;
    }
    InflateIterator operator++(int) {
        InflateIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const InflateIterator& other) const { return done() == other.done(); }
    bool operator!=(const InflateIterator& other) const { return !(*this == other); }

private:
    bool done() const { return !m_stream || m_stream->atEnd(); }
    InflateStream* m_stream = nullptr;
};

// Reads a log object: "t" and the lists of "data" go into plain columns as
// they arrive; everything else becomes a JSON tree, as small as the log's
// description.
class LogSax {
public:
    ordered_json root;
    std::vector<double> t;
    std::unordered_map<std::string, std::vector<double>> columns;

    bool null() { return sample(kNull) || put(nullptr); }
    bool boolean(bool value) { return sample(kNull) || put(value); }
    bool number_integer(std::int64_t value) { return sample(double(value)) || put(value); }
    bool number_unsigned(std::uint64_t value) { return sample(double(value)) || put(value); }
    bool number_float(double value, const std::string&) { return sample(value) || put(value); }
    bool string(std::string& value) { return sample(kNull) || put(std::move(value)); }
    bool binary(ordered_json::binary_t&) { return false; }

    bool key(std::string& name) {
        m_key = std::move(name);
        return true;
    }

    bool start_object(std::size_t) {
        if (m_mode != Mode::tree)
            return false; // an object inside a list of samples
        if (++m_depth > kMaxDepth)
            return false;
        if (m_depth == 2 && m_key == "data" && m_stack.size() == 1) {
            m_mode = Mode::data;
            return true;
        }
        return open(ordered_json::object());
    }
    bool end_object() {
        --m_depth;
        if (m_mode == Mode::data) {
            m_mode = Mode::tree;
            return true;
        }
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (m_mode == Mode::samples)
            return false;
        if (++m_depth > kMaxDepth)
            return false;
        if (m_mode == Mode::data) {
            m_column = &columns[m_key];
            m_column->clear();
            m_column->reserve(t.size());
            m_mode = Mode::samples;
            return true;
        }
        if (m_depth == 2 && m_key == "t" && m_stack.size() == 1) {
            m_column = &t;
            m_mode = Mode::samples;
            return true;
        }
        return open(ordered_json::array());
    }
    bool end_array() {
        --m_depth;
        if (m_mode == Mode::samples) {
            m_mode = m_column == &t ? Mode::tree : Mode::data;
            if (m_column == &t)
                t.shrink_to_fit();
            m_column = nullptr;
            return true;
        }
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Mode { tree, data, samples };

    bool sample(double value) {
        if (m_mode == Mode::samples) {
            m_column->push_back(value);
            return true;
        }
        return false;
    }
    // A value in the tree; a plain value directly inside "data" is not a
    // column and is dropped.
    template <typename V> bool put(V&& value) {
        if (m_mode == Mode::data)
            return true;
        if (m_stack.empty()) {
            root = ordered_json(std::forward<V>(value));
            return true;
        }
        ordered_json& top = *m_stack.back();
        if (top.is_array())
            top.push_back(ordered_json(std::forward<V>(value)));
        else
            top[m_key] = ordered_json(std::forward<V>(value));
        return true;
    }
    bool open(ordered_json container) {
        if (m_stack.empty()) {
            root = std::move(container);
            m_stack.push_back(&root);
            return true;
        }
        ordered_json& top = *m_stack.back();
        if (top.is_array()) {
            top.push_back(std::move(container));
            m_stack.push_back(&top.back());
        } else {
            ordered_json& slot = top[m_key];
            slot = std::move(container);
            m_stack.push_back(&slot);
        }
        return true;
    }

    Mode m_mode = Mode::tree;
    int m_depth = 0;
    std::string m_key;
    std::vector<ordered_json*> m_stack;
    std::vector<double>* m_column = nullptr;
};

QString text(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? qstr(*it) : QString();
}

double number(const ordered_json& object, const char* key, double fallback) {
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

ordered_json member(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? ordered_json(nullptr) : *it;
}

std::vector<DriveMarker> markersOf(const ordered_json& events) {
    std::vector<DriveMarker> markers;
    if (!events.is_array())
        return markers;
    for (const ordered_json& event : events) {
        const double at = number(event, "t", kNull);
        if (std::isfinite(at))
            markers.push_back({at, text(event, "text")});
    }
    return markers;
}

// What surrounds the samples, common to a log and its digest.
void readFrame(const ordered_json& object, Drive& drive) {
    drive.createdAt = text(object, "createdAt");
    drive.durationS = number(object, "durationS", 0);
    drive.markers = markersOf(member(object, "events"));
    drive.dtcStart = member(object, "dtcStart");
    drive.dtcEnd = member(object, "dtcEnd");
    drive.freezeFrame = member(object, "freezeFrame");
    drive.misfireEnd = member(object, "misfireEnd");
}

// Sample times that go backwards (a clock set back mid-drive) would break
// every search by time: such a sample keeps the time before it.
void keepTimesInOrder(std::vector<double>& t) {
    double last = -std::numeric_limits<double>::infinity();
    for (double& at : t) {
        if (!std::isfinite(at) || at < last)
            at = std::isfinite(last) ? last : 0;
        last = at;
    }
}

// The digest rounds to 3 decimals; fewer read better on a wide scale.
int decimalsForRange(double span) {
    return span >= 100 ? 0 : span >= 10 ? 1 : 2;
}

void fitColumn(std::vector<double>& values, size_t size) {
    values.resize(size, kNull);
    for (double& value : values)
        if (!std::isfinite(value))
            value = kNull;
}

Drive driveFromSax(LogSax& sax) {
    if (!sax.root.is_object() || !sax.root.contains("channels"))
        throw notALogObject();
    Drive drive;
    readFrame(sax.root, drive);
    drive.client = sax.root.value("client", ordered_json::object());
    drive.vehicle = sax.root.value("vehicle", ordered_json::object());
    drive.profileName = text(member(sax.root, "profile"), "name");
    drive.t = std::move(sax.t);
    keepTimesInOrder(drive.t);
    const ordered_json channels = member(sax.root, "channels");
    if (!channels.is_array())
        throw notALogObject();
    for (const ordered_json& entry : channels) {
        const QString id = text(entry, "id");
        if (id.isEmpty() || drive.channelIndex(id))
            continue;
        DriveChannel channel;
        channel.id = id;
        channel.label = text(entry, "label").isEmpty() ? id : text(entry, "label");
        channel.unit = text(entry, "unit");
        channel.min = number(entry, "min", 0);
        channel.max = number(entry, "max", 100);
        channel.decimals = std::clamp(int(number(entry, "decimals", 1)), 0, 8);
        if (const auto column = sax.columns.find(utf8(id)); column != sax.columns.end())
            channel.values = std::move(column->second);
        fitColumn(channel.values, drive.t.size());
        drive.channels.push_back(std::move(channel));
    }
    return drive;
}

} // namespace

Drive driveFromPayload(const QByteArray& gzipPayload, qsizetype maxSize) {
    InflateStream stream(gzipPayload, maxSize);
    LogSax sax;
    const bool parsed = ordered_json::sax_parse(InflateIterator(&stream), InflateIterator(), &sax);
    if (stream.failed())
        throw damagedPayload();
    if (!parsed)
        throw notALogObject();
    // The text ended; what follows it must be the end of the stream, checked.
    while (!stream.atEnd()) {
        if (!std::isspace(static_cast<unsigned char>(stream.current())))
            throw notALogObject();
        stream.advance();
    }
    if (!stream.complete())
        throw damagedPayload();
    return driveFromSax(sax);
}

Drive driveFromJson(const QByteArray& json) {
    LogSax sax;
    if (!ordered_json::sax_parse(json.begin(), json.end(), &sax))
        throw notALogObject();
    return driveFromSax(sax);
}

Drive driveFromDigest(const ordered_json& digest) {
    const ordered_json stats = member(digest, "stats");
    const ordered_json series = member(digest, "series");
    if (!stats.is_object() || !series.is_object())
        throw notALogObject();
    Drive drive;
    drive.digestOnly = true;
    readFrame(digest, drive);
    drive.profileName = text(digest, "profile");
    drive.vehicle = ordered_json{{"vin", member(digest, "vin")}};
    const ordered_json times = member(series, "t");
    if (times.is_array())
        for (const ordered_json& at : times)
            drive.t.push_back(at.is_number() ? at.get<double>() : kNull);
    keepTimesInOrder(drive.t);
    const ordered_json data = member(series, "data");
    for (const auto& [id, stat] : stats.items()) {
        DriveChannel channel;
        channel.id = QString::fromStdString(id);
        channel.label = text(stat, "label").isEmpty() ? channel.id : text(stat, "label");
        channel.unit = text(stat, "unit");
        // The digest keeps no scale: a built-in signal has its own; for the
        // others the drive's extremes stand for it.
        if (sigFromName(channel.id)) {
            const ChannelInfo info = channelInfo(channel.id, LogProfile{});
            channel.min = info.min;
            channel.max = info.max;
            channel.decimals = info.decimals;
        } else {
            channel.min = number(stat, "min", 0);
            channel.max = number(stat, "max", 100);
            channel.decimals = decimalsForRange(channel.max - channel.min);
        }
        const ordered_json values = member(data, id.c_str());
        if (values.is_array())
            for (const ordered_json& value : values)
                channel.values.push_back(value.is_number() ? value.get<double>() : kNull);
        fitColumn(channel.values, drive.t.size());
        drive.channels.push_back(std::move(channel));
    }
    return drive;
}

ordered_json logObjectOf(const Drive& drive) {
    const auto numbers = [](const std::vector<double>& values) {
        ordered_json list = ordered_json::array();
        for (const double value : values) {
            if (std::isfinite(value))
                list.push_back(value);
            else
                list.push_back(nullptr);
        }
        return list;
    };
    ordered_json channels = ordered_json::array();
    ordered_json data = ordered_json::object();
    for (const DriveChannel& channel : drive.channels) {
        channels.push_back(ordered_json{{"id", utf8(channel.id)},
                                        {"label", utf8(channel.label)},
                                        {"unit", utf8(channel.unit)},
                                        {"min", channel.min},
                                        {"max", channel.max},
                                        {"decimals", channel.decimals}});
        data[utf8(channel.id)] = numbers(channel.values);
    }
    ordered_json events = ordered_json::array();
    for (const DriveMarker& marker : drive.markers)
        events.push_back(ordered_json{{"t", marker.t}, {"text", utf8(marker.text)}});
    return ordered_json{{"createdAt", utf8(drive.createdAt)},
                        {"durationS", drive.durationS},
                        {"client", drive.client},
                        {"vehicle", drive.vehicle},
                        {"profile", ordered_json{{"name", utf8(drive.profileName)}}},
                        {"channels", std::move(channels)},
                        {"t", numbers(drive.t)},
                        {"data", std::move(data)},
                        {"events", std::move(events)},
                        {"dtcStart", drive.dtcStart},
                        {"dtcEnd", drive.dtcEnd},
                        {"freezeFrame", drive.freezeFrame},
                        {"misfireEnd", drive.misfireEnd}};
}
