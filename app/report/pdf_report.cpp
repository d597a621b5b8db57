#include "pdf_report.h"

#include "core/data_folder.h"
#include "core/platform.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "diagnostics/code_descriptions.h"
#include "diagnostics/freeze_frame.h"
#include "diagnostics/live_data.h"
#include "diagnostics/signal_table.h"
#include "diagnostics/trouble_codes.h"
#include "recording/report_summary.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cmath>
#include <functional>

namespace {

// The page in points (A4), and its margins.
constexpr qreal kPageWidth = 595;
constexpr qreal kPageHeight = 842;
constexpr qreal kMargin = 40;
constexpr qreal kContentWidth = kPageWidth - 2 * kMargin;
constexpr qreal kFooter = 28;

const QColor kInk{0x1A, 0x1D, 0x24};
const QColor kMuted{0x6B, 0x72, 0x80};
const QColor kAccent{0xE8, 0x4A, 0x12};
const QColor kRule{0xD8, 0xDB, 0xE0};
const QColor kAlert{0xC6, 0x28, 0x28};
const QColor kGood{0x1E, 0x8E, 0x5A};

QLocale userLocale() {
    return currentLanguage() == AppLang::en ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                            : QLocale(QLocale::French, QLocale::France);
}

QString textOf(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? qstr(*found) : QString();
}

std::optional<double> numberOf(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? std::optional(found->get<double>()) : std::nullopt;
}

const ordered_json& member(const ordered_json& object, const char* key) {
    static const ordered_json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// " : " in French, ": " in English.
QString colon() {
    return tr(QStringLiteral(" : "), QStringLiteral(": "));
}

QString number(double value, int decimals) {
    return userLocale().toString(value, 'f', decimals);
}

QString durationText(double seconds) {
    const qint64 total = qint64(std::llround(std::max(0.0, seconds)));
    const qint64 minutes = total / 60;
    const qint64 rest = total % 60;
    if (minutes == 0)
        return tr(QStringLiteral("%1 s"), QStringLiteral("%1 s")).arg(rest);
    return tr(QStringLiteral("%1 min %2 s"), QStringLiteral("%1 min %2 s"))
        .arg(minutes)
        .arg(rest, 2, 10, QChar(u'0'));
}

QString dateText(const QString& iso) {
    const std::optional<QDateTime> when = parseLocalIso(iso);
    if (!when)
        return iso;
    const QLocale locale = userLocale();
    return tr(QStringLiteral("%1 à %2"), QStringLiteral("%1 at %2"))
        .arg(locale.toString(when->date(), QLocale::LongFormat),
             locale.toString(when->time(), QStringLiteral("HH:mm")));
}

// The car's title from its decoded record ("RENAULT Megane 2012").
QString decodedTitle(const ordered_json& vehicle) {
    const ordered_json& record = member(vehicle, "vehicle");
    QStringList parts;
    for (const char* key : {"Make", "Model", "ModelYear", "Trim"})
        if (const QString part = textOf(record, key); !part.isEmpty())
            parts << part;
    return parts.join(u' ');
}

// Lays out and paints one document, page after page.
class ReportPainter {
public:
    ReportPainter(QPagedPaintDevice& device, const PdfReportFonts& fonts) : m_writer(device), m_fonts(fonts) {
        m_painter.begin(&m_writer);
        // Points everywhere, whatever the device's resolution.
        m_scale = m_writer.logicalDpiY() / 72.0;
        m_painter.scale(m_scale, m_scale);
        m_painter.setRenderHint(QPainter::Antialiasing);
    }
    ~ReportPainter() {
        if (m_painter.isActive())
            m_painter.end();
    }

    bool isActive() const { return m_painter.isActive(); }
    QPainter& painter() { return m_painter; }
    qreal y() const { return m_y; }

    QFont font(qreal size, QFont::Weight weight = QFont::Medium, bool title = false) const {
        QFont font(title ? m_fonts.title : m_fonts.body);
        // The painter already scales points to the device: the font's own
        // conversion from points to device pixels is undone.
        font.setPointSizeF(size / m_scale);
        font.setWeight(weight);
        return font;
    }

    // Room for `height` more points on this page, else a new page.
    void need(qreal height) {
        if (m_y + height <= kPageHeight - kMargin - kFooter)
            return;
        newPage();
    }
    void newPage() {
        footer();
        m_writer.newPage();
        ++m_page;
        m_y = kMargin;
    }
    void footer() {
        m_painter.setPen(kMuted);
        m_painter.setFont(font(7.5));
        const QRectF line(kMargin, kPageHeight - kMargin - 12, kContentWidth, 12);
        m_painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                           tr(QStringLiteral("QEM Zezidevevav · rapport établi par QEM Zoro"),
                              QStringLiteral("QEM Zezidevevav · report made by QEM Zoro")));
        m_painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                           tr(QStringLiteral("Page %1"), QStringLiteral("Page %1")).arg(m_page));
    }
    void finish() {
        footer();
        m_painter.end();
    }

    // A wrapped paragraph; its height.
    qreal paragraph(const QString& text, const QFont& font, const QColor& colour, qreal x = kMargin,
                    qreal width = kContentWidth) {
        if (text.isEmpty())
            return 0;
        m_painter.setFont(font);
        const QRectF bounds =
            m_painter.boundingRect(QRectF(x, 0, width, 10000), Qt::TextWordWrap | Qt::AlignLeft, text);
        need(bounds.height());
        m_painter.setPen(colour);
        m_painter.drawText(QRectF(x, m_y, width, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, text);
        m_y += bounds.height();
        return bounds.height();
    }
    void section(const QString& title) {
        need(40);
        m_y += 10;
        m_painter.setFont(font(10, QFont::Bold, true));
        m_painter.setPen(kAccent);
        m_painter.drawText(QRectF(kMargin, m_y, kContentWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                           title.toUpper());
        m_y += 17;
        m_painter.setPen(QPen(kRule, 0.8));
        m_painter.drawLine(QPointF(kMargin, m_y), QPointF(kMargin + kContentWidth, m_y));
        m_y += 5;
    }
    // "Label   value" on one line (the value wraps beside its label).
    void field(const QString& label, const QString& value, const QColor& colour = kInk) {
        if (value.isEmpty())
            return;
        constexpr qreal labelWidth = 130;
        m_painter.setFont(font(9.5));
        const QRectF bounds =
            m_painter.boundingRect(QRectF(0, 0, kContentWidth - labelWidth, 10000), Qt::TextWordWrap, value);
        const qreal height = std::max<qreal>(15, bounds.height() + 2);
        need(height);
        m_painter.setPen(kMuted);
        m_painter.setFont(font(9, QFont::DemiBold));
        m_painter.drawText(QRectF(kMargin, m_y, labelWidth, 15), Qt::AlignLeft | Qt::AlignTop, label);
        m_painter.setPen(colour);
        m_painter.setFont(font(9.5));
        m_painter.drawText(QRectF(kMargin + labelWidth, m_y, kContentWidth - labelWidth, height),
                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, value);
        m_y += height;
    }
    void gap(qreal points) { m_y += points; }
    void setY(qreal y) { m_y = y; }

private:
    QPagedPaintDevice& m_writer;
    PdfReportFonts m_fonts;
    QPainter m_painter;
    qreal m_scale = 1;
    qreal m_y = kMargin;
    int m_page = 1;
};

// The codes of one snapshot: the light, then each code with its description.
// A code's description in the report's language: a log keeps the text of the
// language it was recorded in. The log's own text stays when the databases
// know nothing better than the generic wording.
QString descriptionNow(const QString& code, const QString& stored) {
    const QString now = describe(code);
    return now == fallbackDescription(code) && !stored.isEmpty() ? stored : now;
}

void codeSnapshot(ReportPainter& page, const QString& when, const ordered_json& snapshot) {
    if (!snapshot.is_object()) {
        page.field(when, tr(QStringLiteral("non lus"), QStringLiteral("not read")), kMuted);
        return;
    }
    const bool mil = member(snapshot, "mil").is_boolean() && member(snapshot, "mil").get<bool>();
    QStringList lines;
    lines << (mil ? tr(QStringLiteral("Voyant moteur allumé"), QStringLiteral("Check-engine light on"))
                  : tr(QStringLiteral("Voyant moteur éteint"), QStringLiteral("Check-engine light off")));
    struct Kind {
        const char* key;
        QString name;
    };
    const Kind kinds[] = {{"stored", tr(QStringLiteral("mémorisé"), QStringLiteral("stored"))},
                          {"pending", tr(QStringLiteral("en attente"), QStringLiteral("pending"))},
                          {"permanent", tr(QStringLiteral("permanent"), QStringLiteral("permanent"))}};
    int count = 0;
    for (const Kind& kind : kinds) {
        const ordered_json& codes = member(snapshot, kind.key);
        if (!codes.is_array())
            continue;
        for (const ordered_json& code : codes) {
            QString line = textOf(code, "code") + QStringLiteral(" (") + kind.name + QStringLiteral(")");
            if (const QString description = descriptionNow(textOf(code, "code"), textOf(code, "description"));
                !description.isEmpty())
                line += QStringLiteral(" — ") + description;
            if (const QString module = textOf(code, "module"); !module.isEmpty())
                line += QStringLiteral(" · ") + moduleNameNow(module);
            lines << line;
            ++count;
        }
    }
    if (count == 0)
        lines << tr(QStringLiteral("Aucun code"), QStringLiteral("No code"));
    page.field(when, lines.join(u'\n'), mil ? kAlert : kInk);
}

// A small plot of one or more series against time.
struct PlotLine {
    QString id;
    QColor colour;
};

void plot(QPainter& painter, const QRectF& box, const QString& title, const ordered_json& series,
          const QList<PlotLine>& lines, const ReportPainter& page) {
    painter.setPen(QPen(kRule, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(page.font(8.5, QFont::Bold, true));
    painter.setPen(kInk);
    painter.drawText(box.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop, title);
    const ordered_json& t = member(series, "t");
    const ordered_json& data = member(series, "data");
    const QRectF area = box.adjusted(34, 22, -10, -18);
    if (!t.is_array() || t.size() < 2) {
        painter.setFont(page.font(8));
        painter.setPen(kMuted);
        painter.drawText(area, Qt::AlignCenter,
                         tr(QStringLiteral("pas de données"), QStringLiteral("no data")));
        return;
    }
    double lo = INFINITY, hi = -INFINITY;
    bool any = false;
    for (const PlotLine& line : lines) {
        const ordered_json& values = member(data, line.id.toUtf8().constData());
        if (!values.is_array())
            continue;
        for (const ordered_json& v : values)
            if (v.is_number()) {
                lo = std::min(lo, v.get<double>());
                hi = std::max(hi, v.get<double>());
                any = true;
            }
    }
    const double t0 = t.front().is_number() ? t.front().get<double>() : 0;
    const double t1 = t.back().is_number() ? t.back().get<double>() : 1;
    painter.setFont(page.font(7));
    painter.setPen(kMuted);
    if (!any) {
        painter.drawText(area, Qt::AlignCenter,
                         tr(QStringLiteral("pas de données"), QStringLiteral("no data")));
        return;
    }
    if (hi - lo < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    painter.drawText(QRectF(box.left() + 2, area.top() - 5, 30, 10), Qt::AlignRight | Qt::AlignVCenter,
                     number(hi, hi - lo < 10 ? 1 : 0));
    painter.drawText(QRectF(box.left() + 2, area.bottom() - 5, 30, 10), Qt::AlignRight | Qt::AlignVCenter,
                     number(lo, hi - lo < 10 ? 1 : 0));
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), 10), Qt::AlignLeft,
                     QStringLiteral("0"));
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), 10), Qt::AlignRight,
                     durationText(t1 - t0));
    painter.setPen(QPen(kRule, 0.5));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    const auto at = [&](double time, double value) {
        const double x = t1 > t0 ? (time - t0) / (t1 - t0) : 0;
        return QPointF(area.left() + x * area.width(),
                       area.bottom() - (value - lo) / (hi - lo) * area.height());
    };
    qreal legend = box.right() - 8;
    for (qsizetype index = lines.size() - 1; index >= 0; --index) {
        const PlotLine& line = lines[index];
        const ordered_json& values = member(data, line.id.toUtf8().constData());
        if (!values.is_array())
            continue;
        QPainterPath path;
        bool open = false;
        for (std::size_t i = 0; i < values.size() && i < t.size(); ++i) {
            if (!values[i].is_number() || !t[i].is_number()) {
                open = false;
                continue;
            }
            const QPointF point = at(t[i].get<double>(), values[i].get<double>());
            if (open)
                path.lineTo(point);
            else
                path.moveTo(point);
            open = true;
        }
        painter.setPen(QPen(line.colour, 1.0));
        painter.drawPath(path);
        painter.setFont(page.font(7, QFont::DemiBold));
        const qreal width = painter.fontMetrics().horizontalAdvance(line.id) + 10;
        painter.drawText(QRectF(legend - width, box.top() + 4, width, 10), Qt::AlignRight, line.id);
        legend -= width;
    }
}

// The trims share a scale in %; lambda, near 1, goes in the title.
QString lambdaTitle(const ordered_json& lambda) {
    const QString trims = tr(QStringLiteral("corrections (%)"), QStringLiteral("trims (%)"));
    if (const std::optional<double> average = numberOf(lambda, "avg"))
        return tr(QStringLiteral("Lambda %1 · %2"), QStringLiteral("Lambda %1 · %2"))
            .arg(number(*average, 2), trims);
    return tr(QStringLiteral("Lambda et corrections (%)"), QStringLiteral("Lambda and trims (%)"));
}

// One freeze-frame value as the customer reads it: "Régime 2 140 tr/min",
// "Alimentation B1 : Boucle fermée"; a name the program does not know stays
// as the log wrote it.
QString freezeFrameValueText(const QString& name, double value) {
    const QString figure = number(value, value == std::floor(value) ? 0 : 1);
    if (const std::optional<Sig> sig = sigFromName(name)) {
        const SignalDef& def = signalDef(*sig);
        const QString unit = def.displayUnit();
        return def.label.text() + u' ' + figure + (unit.isEmpty() ? QString() : u' ' + unit);
    }
    static const QRegularExpression fuelStatus(QStringLiteral("^fuel_status([12])$"));
    if (const QRegularExpressionMatch bank = fuelStatus.match(name); bank.hasMatch())
        if (const std::optional<QString> status = fuelStatusText(int(value)))
            return tr(QStringLiteral("Alimentation B%1 : %2"), QStringLiteral("Fuel system B%1: %2"))
                .arg(bank.captured(1), *status);
    return name + QStringLiteral(" = ") + figure;
}

void drawDocument(ReportPainter& page, const PdfReportInput& input) {
    QPainter& painter = page.painter();
    const ordered_json& summary = input.summary;
    const QLocale locale = userLocale();

    // Header: the shop's logo, the title, the drive's date.
    const QImage logo(QStringLiteral(":/assets/logo_qem.png"));
    qreal headerHeight = 46;
    if (!logo.isNull()) {
        const qreal height = 40;
        const qreal width = height * logo.width() / std::max(1, logo.height());
        const QRectF place(kMargin, kMargin, std::min<qreal>(width, 200), height);
        // The logo is drawn for the program's dark window: on paper it sits on
        // a plate of that colour, or its light letters would fade into the page.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x0b, 0x0e, 0x14));
        painter.drawRoundedRect(place.adjusted(-6, -4, 6, 4), 6, 6);
        painter.restore();
        painter.drawImage(place, logo);
    }
    painter.setPen(kInk);
    painter.setFont(page.font(15, QFont::Bold, true));
    painter.drawText(QRectF(kMargin, kMargin, kContentWidth, 22), Qt::AlignRight | Qt::AlignTop,
                     tr(QStringLiteral("Rapport de diagnostic"), QStringLiteral("Diagnostic report")));
    painter.setPen(kMuted);
    painter.setFont(page.font(9));
    painter.drawText(QRectF(kMargin, kMargin + 24, kContentWidth, 14), Qt::AlignRight | Qt::AlignTop,
                     tr(QStringLiteral("Établi le %1"), QStringLiteral("Made on %1"))
                         .arg(locale.toString(QDate::currentDate(), QLocale::LongFormat)));
    page.setY(kMargin + headerHeight);
    painter.setPen(QPen(kAccent, 1.5));
    painter.drawLine(QPointF(kMargin, page.y()), QPointF(kMargin + kContentWidth, page.y()));
    page.gap(4);

    // The car.
    page.section(tr(QStringLiteral("Véhicule"), QStringLiteral("Vehicle")));
    QString title = decodedTitle(input.vehicle);
    if (title.isEmpty())
        title = input.vehicleTitle;
    page.field(tr(QStringLiteral("Modèle"), QStringLiteral("Model")), title);
    QString vin = textOf(input.vehicle, "vin");
    if (vin.isEmpty())
        vin = textOf(summary, "vin");
    page.field(QStringLiteral("VIN"),
               vin.isEmpty() ? tr(QStringLiteral("non lu"), QStringLiteral("not read")) : vin);
    const ordered_json& calibrations = member(input.vehicle, "calibration");
    if (calibrations.is_array() && !calibrations.empty()) {
        QStringList lines;
        for (const ordered_json& module : calibrations) {
            QStringList ids;
            for (const char* kind : {"obd", "gm"}) {
                const ordered_json& list = member(module, kind);
                if (!list.is_array())
                    continue;
                for (const ordered_json& identity : list) {
                    QString id = textOf(identity, "calId");
                    if (const QString cvn = textOf(identity, "cvn"); !cvn.isEmpty())
                        id += QStringLiteral(" (CVN ") + cvn + u')';
                    ids << id;
                }
            }
            lines << textOf(module, "module") + colon() + ids.join(QStringLiteral(", "));
        }
        page.field(tr(QStringLiteral("Calibrations"), QStringLiteral("Calibrations")), lines.join(u'\n'));
    }

    // The drive.
    page.section(tr(QStringLiteral("Trajet"), QStringLiteral("Drive")));
    page.field(tr(QStringLiteral("Date"), QStringLiteral("Date")), dateText(textOf(summary, "createdAt")));
    if (const std::optional<double> duration = numberOf(summary, "durationS"))
        page.field(tr(QStringLiteral("Durée"), QStringLiteral("Duration")), durationText(*duration));
    const ordered_json& events = member(summary, "events");
    if (events.is_array() && !events.empty()) {
        QStringList lines;
        for (const ordered_json& event : events)
            lines << durationText(numberOf(event, "t").value_or(0)) + QStringLiteral(" — ") +
                         textOf(event, "text");
        page.field(tr(QStringLiteral("Repères"), QStringLiteral("Markers")), lines.join(u'\n'));
    }

    // The customer.
    if (!input.customerName.isEmpty() || !input.customerMessage.isEmpty()) {
        page.section(tr(QStringLiteral("Client"), QStringLiteral("Customer")));
        page.field(tr(QStringLiteral("Nom"), QStringLiteral("Name")), input.customerName);
        QStringList contact;
        for (const QString& part : {input.customerPhone, input.customerEmail})
            if (!part.isEmpty())
                contact << part;
        page.field(tr(QStringLiteral("Contact"), QStringLiteral("Contact")),
                   contact.join(QStringLiteral(" · ")));
        page.field(tr(QStringLiteral("Message"), QStringLiteral("Message")), input.customerMessage);
    }

    // Codes, freeze frame, misfires.
    page.section(tr(QStringLiteral("Codes défaut"), QStringLiteral("Trouble codes")));
    codeSnapshot(page, tr(QStringLiteral("Au départ"), QStringLiteral("At the start")),
                 member(summary, "dtcStart"));
    codeSnapshot(page, tr(QStringLiteral("À l'arrivée"), QStringLiteral("At the end")),
                 member(summary, "dtcEnd"));
    const ordered_json& frame = member(summary, "freezeFrame");
    if (frame.is_object()) {
        QStringList values;
        const ordered_json& all = member(frame, "values");
        if (all.is_object())
            for (const auto& [name, value] : all.items())
                if (value.is_number())
                    values << freezeFrameValueText(QString::fromStdString(name), value.get<double>());
        page.field(tr(QStringLiteral("Image figée"), QStringLiteral("Freeze frame")),
                   textOf(frame, "dtc") + (values.isEmpty()
                                               ? QString()
                                               : QStringLiteral("\n") + values.join(QStringLiteral(" · "))));
    }
    const ordered_json& misfires = member(summary, "misfireEnd");
    if (misfires.is_object() && !misfires.empty()) {
        QStringList cylinders;
        for (const auto& [cylinder, counts] : misfires.items()) {
            QString text = tr(QStringLiteral("cyl. %1 : %2"), QStringLiteral("cyl. %1: %2"))
                               .arg(QString::fromStdString(cylinder))
                               .arg(qint64(numberOf(counts, "current").value_or(0)));
            if (const std::optional<double> average = numberOf(counts, "average"))
                text += tr(QStringLiteral(" (moy. %1)"), QStringLiteral(" (avg. %1)")).arg(qint64(*average));
            cylinders << text;
        }
        page.field(tr(QStringLiteral("Ratés d'allumage"), QStringLiteral("Misfires")),
                   cylinders.join(QStringLiteral(" · ")));
    }

    // Ethanol and the stoichiometric ratio.
    const ordered_json& stats = member(summary, "stats");
    const ordered_json& eth = member(stats, "eth");
    page.section(tr(QStringLiteral("Éthanol et stœchiométrie"), QStringLiteral("Ethanol and stoichiometry")));
    if (eth.is_object()) {
        const double lo = numberOf(eth, "min").value_or(0);
        const double avg = numberOf(eth, "avg").value_or(0);
        const double hi = numberOf(eth, "max").value_or(0);
        page.field(tr(QStringLiteral("Taux d'éthanol"), QStringLiteral("Ethanol content")),
                   tr(QStringLiteral("%1 % en moyenne (de %2 à %3 %)"),
                      QStringLiteral("%1 % on average (%2 to %3 %)"))
                       .arg(number(avg, 1), number(lo, 1), number(hi, 1)));
        page.field(
            tr(QStringLiteral("Rapport stœchiométrique"), QStringLiteral("Stoichiometric ratio")),
            tr(QStringLiteral("%1 : 1 en moyenne (de %2 à %3 : 1)"),
               QStringLiteral("%1:1 on average (%2 to %3:1)"))
                .arg(number(stoichRatio(avg), 2), number(stoichRatio(hi), 2), number(stoichRatio(lo), 2)));
    } else {
        page.field(tr(QStringLiteral("Taux d'éthanol"), QStringLiteral("Ethanol content")),
                   tr(QStringLiteral("non mesuré"), QStringLiteral("not measured")), kMuted);
    }
    // The other channels' figures, in a compact table.
    if (stats.is_object() && !stats.empty()) {
        QStringList rows;
        for (const auto& [id, stat] : stats.items()) {
            // Ethanol and the misfire counters have their own lines above.
            if (id == "eth" || id.rfind("misfire_", 0) == 0)
                continue;
            const int decimals = std::fabs(numberOf(stat, "max").value_or(0)) < 20 ? 2 : 0;
            rows << textOf(stat, "label") + colon() + number(numberOf(stat, "min").value_or(0), decimals) +
                        QStringLiteral(" / ") + number(numberOf(stat, "avg").value_or(0), decimals) +
                        QStringLiteral(" / ") + number(numberOf(stat, "max").value_or(0), decimals) + u' ' +
                        textOf(stat, "unit");
        }
        if (!rows.isEmpty())
            page.field(tr(QStringLiteral("Mesures (min / moy. / max)"),
                          QStringLiteral("Readings (min / avg / max)")),
                       rows.join(u'\n'));
    }

    // The small plots of the digest's series: two by two.
    const ordered_json& series = member(summary, "series");
    if (series.is_object()) {
        constexpr qreal plotHeight = 120;
        // The title stays with its plots.
        page.need(2 * plotHeight + 10 + 40);
        page.section(tr(QStringLiteral("Courbes du trajet"), QStringLiteral("Drive curves")));
        const qreal top = page.y();
        const qreal width = (kContentWidth - 10) / 2;
        struct Plot {
            QString title;
            QList<PlotLine> lines;
        };
        const QList<Plot> plots{
            {tr(QStringLiteral("Régime (tr/min)"), QStringLiteral("Engine speed (rpm)")), {{"rpm", kAccent}}},
            {tr(QStringLiteral("Éthanol (%)"), QStringLiteral("Ethanol (%)")), {{"eth", kGood}}},
            {lambdaTitle(member(stats, "lambda")),
             {{"stft1", kAccent},
              {"ltft1", QColor(0x2B, 0x6C, 0xB0)},
              {"stft2", QColor(0xE0, 0x9A, 0x10)},
              {"ltft2", QColor(0x6A, 0x3D, 0x9A)}}},
            {tr(QStringLiteral("Liquide de refroidissement (°C)"), QStringLiteral("Coolant (°C)")),
             {{"ect", kAlert}}},
        };
        for (int i = 0; i < plots.size(); ++i) {
            const QRectF box(kMargin + (i % 2) * (width + 10), top + (i / 2) * (plotHeight + 10), width,
                             plotHeight);
            plot(painter, box, plots[i].title, series, plots[i].lines, page);
        }
        page.setY(top + 2 * plotHeight + 10);
    }

    if (!input.remark.isEmpty()) {
        page.section(tr(QStringLiteral("Remarque de l'atelier"), QStringLiteral("The shop's remark")));
        page.paragraph(input.remark, page.font(9.5), kInk);
    }
}

} // namespace

PdfReportInput reportInputFromSummary(const ordered_json& summary) {
    PdfReportInput input;
    input.summary = summary.is_object() ? summary : ordered_json::object();
    return input;
}

PdfReportInput reportInputFromLog(const ordered_json& log) {
    PdfReportInput input = reportInputFromSummary(buildReportSummary(log));
    input.vehicle = member(log, "vehicle");
    const ordered_json& client = member(log, "client");
    input.customerName = textOf(client, "name").trimmed();
    input.customerPhone = textOf(client, "phone").trimmed();
    input.customerEmail = textOf(client, "email").trimmed();
    return input;
}

QByteArray renderPdfReport(const PdfReportInput& input, const PdfReportFonts& fonts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setResolution(300);
        writer.setTitle(
            tr(QStringLiteral("Rapport de diagnostic QEM"), QStringLiteral("QEM diagnostic report")));
        writer.setCreator(QStringLiteral("QEM Zoro"));
        paintReport(writer, input, fonts);
    }
    return bytes;
}

void paintReport(QPagedPaintDevice& device, const PdfReportInput& input, const PdfReportFonts& fonts) {
    ReportPainter page(device, fonts);
    if (!page.isActive())
        throw PdfReportError(tr(QStringLiteral("Le rapport n'a pas pu être créé."),
                                QStringLiteral("The report could not be made.")));
    drawDocument(page, input);
    page.finish();
}

void savePdfReport(const QByteArray& bytes, const QString& path) {
    const QFileInfo target(path);
    const auto failed = [&] {
        return PdfReportError(
            tr(QStringLiteral("Impossible d'écrire %1."), QStringLiteral("Cannot write %1."))
                .arg(QDir::toNativeSeparators(path)));
    };
    if (target.exists())
        throw PdfReportError(tr(QStringLiteral("%1 existe déjà : choisissez un autre nom."),
                                QStringLiteral("%1 already exists: choose another name."))
                                 .arg(QDir::toNativeSeparators(path)));
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.report-XXXXXX.part"));
    if (!partial.open() || partial.write(bytes) != bytes.size() || !partial.flush())
        throw failed();
    partial.close();
    switch (platform::moveWithoutReplacing(partial.fileName(), target.absoluteFilePath())) {
    case platform::FileMove::moved:
        partial.setAutoRemove(false);
        return;
    case platform::FileMove::targetExists:
        throw PdfReportError(tr(QStringLiteral("%1 existe déjà : choisissez un autre nom."),
                                QStringLiteral("%1 already exists: choose another name."))
                                 .arg(QDir::toNativeSeparators(path)));
    case platform::FileMove::failed:
        throw failed();
    }
}

QString defaultReportPath(const ordered_json& summary) {
    const QString folder = dataFolder(QStringLiteral("Rapports"));
    QString vin = textOf(summary, "vin");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Z0-9]"));
    vin = vin.toUpper().remove(unsafe);
    if (vin.isEmpty())
        vin = tr(QStringLiteral("vehicule"), QStringLiteral("vehicle"));
    const std::optional<QDateTime> when = parseLocalIso(textOf(summary, "createdAt"));
    const QString stamp =
        (when ? *when : QDateTime::currentDateTime()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString base = tr(QStringLiteral("Rapport"), QStringLiteral("Report")) + u'_' + vin + u'_' + stamp;
    return freePathLike(QDir(folder).filePath(base + QStringLiteral(".pdf")));
}

QString freePathLike(const QString& path) {
    const QFileInfo wanted(path);
    const QString base = wanted.completeBaseName();
    const QString suffix = wanted.suffix().isEmpty() ? QString() : u'.' + wanted.suffix();
    for (int n = 1;; ++n) {
        const QString name =
            n == 1 ? base + suffix : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        const QString candidate = wanted.dir().filePath(name);
        if (!QFileInfo::exists(candidate))
            return QDir::toNativeSeparators(candidate);
    }
}
