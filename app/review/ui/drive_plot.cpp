#include "drive_plot.h"

#include "core/texts.h"
#include "review/drive_review.h"
#include "review/review_texts.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <array>
#include <cmath>

namespace {

constexpr qreal kBand = 26; // markers and codes above the plots
constexpr qreal kAxis = 24; // time labels below them
constexpr qreal kGap = 6;   // between two areas
constexpr qreal kSide = 10; // left and right margins
constexpr double kWheelStep = 0.8;

const std::array<QColor, 10> kPalette{
    QColor(0xFF, 0x5A, 0x1F), QColor(0x2E, 0xC4, 0xE6), QColor(0x3D, 0xDC, 0x97), QColor(0xFF, 0xB0, 0x20),
    QColor(0xA7, 0x8B, 0xFA), QColor(0xFF, 0x6B, 0x9A), QColor(0x5B, 0x8C, 0xFF), QColor(0xC6, 0xF4, 0x32),
    QColor(0xF2, 0xF4, 0xF7), QColor(0x9C, 0x6B, 0x4E)};

// A colour laid over the panel, as an opaque colour: opaque fills and
// one-pixel rectangles stay on the raster engine's plain fill, where a
// translucent one hands each tall fill or line to worker threads and waits.
QColor over(const QColor& colour, qreal opacity) {
    const QColor base = theme::panel;
    const auto mix = [opacity](int a, int b) {
        return int(std::lround(a + (b - a) * opacity));
    };
    return QColor(mix(base.red(), colour.red()), mix(base.green(), colour.green()),
                  mix(base.blue(), colour.blue()));
}

void verticalLine(QPainter& painter, qreal x, qreal top, qreal bottom, const QColor& colour) {
    painter.fillRect(QRectF(std::floor(x), top, 1, bottom - top), colour);
}

void horizontalLine(QPainter& painter, qreal y, qreal left, qreal right, const QColor& colour) {
    painter.fillRect(QRectF(left, std::floor(y), right - left, 1), colour);
}

double niceStep(double secondsPerLabel) {
    static constexpr std::array<double, 17> steps{0.1, 0.2, 0.5, 1,   2,   5,    10,   15,  30,
                                                  60,  120, 300, 600, 900, 1800, 3600, 7200};
    for (double step : steps)
        if (step >= secondsPerLabel)
            return step;
    return steps.back();
}

// The codes of a snapshot, stored first, at most three named.
QString codesText(const ordered_json& snapshot, bool& any) {
    QStringList codes;
    for (const char* list : {"stored", "pending", "permanent"}) {
        const auto it = snapshot.is_object() ? snapshot.find(list) : snapshot.end();
        if (it == snapshot.end() || !it->is_array())
            continue;
        for (const ordered_json& code : *it) {
            const auto name = code.is_object() ? code.find("code") : code.end();
            if (name != code.end() && name->is_string())
                codes << qstr(*name);
        }
    }
    any = !codes.isEmpty();
    if (codes.size() > 3)
        return codes.mid(0, 3).join(u' ') + QStringLiteral(" +%1").arg(codes.size() - 3);
    return codes.join(u' ');
}

} // namespace

DrivePlot::DrivePlot(DriveReview& review, QWidget* parent) : QWidget(parent), m_review(review) {
    setObjectName(QStringLiteral("drivePlot"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
    connect(&review, &DriveReview::changed, this, &DrivePlot::changed);
    adoptDrive();
}

QColor DrivePlot::channelColour(std::size_t index) {
    return kPalette[index % kPalette.size()];
}

void DrivePlot::adoptDrive() {
    m_drive = m_review.drive();
    m_scales.clear();
    m_layer = QPixmap();
    m_layerSize = QSize();
    if (!m_drive)
        return;
    // Each line on its own scale: the log's range, widened to what was recorded.
    for (const DriveChannel& channel : m_drive->channels) {
        Scale scale{channel.min, channel.max};
        for (double value : channel.values) {
            if (std::isnan(value))
                continue;
            scale.lo = std::min(scale.lo, value);
            scale.hi = std::max(scale.hi, value);
        }
        if (!(scale.hi > scale.lo))
            scale.hi = scale.lo + 1;
        m_scales.push_back(scale);
    }
}

void DrivePlot::changed() {
    if (m_review.drive() != m_drive)
        adoptDrive();
    update();
}

QRectF DrivePlot::plotRectFor(const QSize& size) const {
    return QRectF(kSide, kBand, std::max(1.0, size.width() - 2 * kSide),
                  std::max(1.0, size.height() - kBand - kAxis));
}

QRectF DrivePlot::plotRect() const {
    return plotRectFor(size());
}

double DrivePlot::timeAt(double x) const {
    const QRectF plot = plotRect();
    const DriveView& view = m_review.view();
    return view.start() + (x - plot.left()) / plot.width() * (view.end() - view.start());
}

double DrivePlot::xAt(double t) const {
    const QRectF plot = plotRect();
    const DriveView& view = m_review.view();
    return plot.left() + (t - view.start()) / (view.end() - view.start()) * plot.width();
}

std::vector<QRectF> DrivePlot::areaRectsFor(const QSize& size) const {
    const QRectF plot = plotRectFor(size);
    const std::size_t count = m_review.view().areas().size();
    std::vector<QRectF> rects;
    if (count == 0)
        return rects;
    const qreal height = (plot.height() - kGap * qreal(count - 1)) / qreal(count);
    for (std::size_t i = 0; i < count; ++i)
        rects.emplace_back(plot.left(), plot.top() + qreal(i) * (height + kGap), plot.width(), height);
    return rects;
}

std::vector<QRectF> DrivePlot::areaRects() const {
    return areaRectsFor(size());
}

void DrivePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPlot(painter, size(), devicePixelRatioF());
}

void DrivePlot::paintPlot(QPainter& painter, const QSize& size, qreal dpr) {
    const DriveView& view = m_review.view();
    const auto areas = view.areas();
    if (!m_drive) {
        painter.fillRect(QRect(QPoint(0, 0), size), theme::panel);
        return;
    }
    // While the view moves every frame (a pan, a zoom), the plots are painted
    // straight onto the screen; once a frame repeats the last one's view (the
    // cursor moved), they are kept as a picture and only the cursor is painted.
    const DriveOverlay* overlay = m_review.overlay();
    const double overlayOffset = overlay ? overlay->offset() : std::numeric_limits<double>::quiet_NaN();
    const bool sameOverlay = overlay == m_layerOverlay && (!overlay || overlayOffset == m_layerOffset);
    const bool sameView = sameOverlay && m_layerStart == view.start() && m_layerEnd == view.end() &&
                          m_layerAreas == areas && m_layerSize == size && m_layerDpr == dpr;
    if (!sameView) {
        m_layer = QPixmap();
        m_layerOverlay = overlay;
        m_layerOffset = overlayOffset;
        m_layerStart = view.start();
        m_layerEnd = view.end();
        m_layerAreas = areas;
        m_layerSize = size;
        m_layerDpr = dpr;
        paintLayer(painter, size);
    } else {
        if (m_layer.isNull()) {
            m_layer = QPixmap(size * dpr);
            m_layer.setDevicePixelRatio(dpr);
            QPainter layer(&m_layer);
            paintLayer(layer, size);
        }
        painter.drawPixmap(0, 0, m_layer);
    }
    paintOverlay(painter, size);
}

void DrivePlot::paintLayer(QPainter& painter, const QSize& size) {
    painter.fillRect(QRect(QPoint(0, 0), size), theme::panel);
    const QRectF plot = plotRectFor(size);
    const auto areas = m_review.view().areas();
    const auto rects = areaRectsFor(size);
    for (const QRectF& area : rects) {
        painter.fillRect(area, over(Qt::white, 0.025));
        for (int line = 1; line < 4; ++line)
            horizontalLine(painter, area.top() + area.height() * line / 4, area.left(), area.right(),
                           over(Qt::white, 0.06));
    }
    paintTimeAxis(painter, plot, size);
    for (std::size_t i = 0; i < areas.size(); ++i)
        paintArea(painter, rects[i], areas[i]);
    paintEventsBand(painter, plot);
}

void DrivePlot::paintArea(QPainter& painter, const QRectF& area, const std::vector<std::size_t>& channels) {
    const QColor border = over(Qt::white, 0.10);
    horizontalLine(painter, area.top(), area.left(), area.right(), border);
    horizontalLine(painter, area.bottom() - 1, area.left(), area.right(), border);
    verticalLine(painter, area.left(), area.top(), area.bottom(), border);
    verticalLine(painter, area.right() - 1, area.top(), area.bottom(), border);
    painter.save();
    painter.setClipRect(area.toAlignedRect());
    for (std::size_t channel : channels)
        paintChannel(painter, area, channel);
    painter.restore();
}

void DrivePlot::paintChannel(QPainter& painter, const QRectF& area, std::size_t index) {
    paintLine(painter, area, index, *m_drive, index, 0);
    // The compared drive: the same channel, dashed, in the same colour.
    if (const DriveOverlay* overlay = m_review.overlay())
        if (const std::optional<std::size_t> other = overlay->otherIndex(index))
            paintLine(painter, area, index, overlay->other(), *other, overlay->offset());
}

void DrivePlot::paintLine(QPainter& painter, const QRectF& area, std::size_t index, const Drive& drive,
                          std::size_t channelIndex, double offset) {
    const DriveChannel& channel = drive.channels[channelIndex];
    const DriveView& view = m_review.view();
    const qreal dpr = painter.device()->devicePixelRatioF();
    const int columns = std::max(1, int(area.width() * dpr));
    decimateColumns(drive.t, channel.values, view.start() - offset, view.end() - offset, columns, m_columns);
    const Scale& scale = m_scales[index];
    const double top = area.top() + 3;
    const double height = area.height() - 6;
    const double yScale = height / (scale.hi - scale.lo);
    const double yBase = top + height + scale.lo * yScale;
    // Rounded by hand: std::lround is a call per point, and points lie on the plot (not negative).
    const auto y = [yScale, yBase](float v) {
        return int(yBase - double(v) * yScale + 0.5);
    };
    const double columnWidth = area.width() / columns;
    const auto x = [&](std::size_t slot) {
        const ColumnExtent& column = m_columns[slot];
        if (slot == 0 || slot == m_columns.size() - 1)
            return xAt(drive.t[std::size_t(column.firstIndex)] + offset);
        return area.left() + (double(slot) - 0.5) * columnWidth;
    };
    QPen pen(channelColour(index), 0);
    if (&drive != m_drive)
        pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    // Whole pixels: the raster engine's integer polyline is the fastest way
    // to a one-pixel line, and an aliased line lands on whole pixels anyway.
    m_points.resize(m_columns.size() * 4 + 2);
    QPoint* const points = m_points.data();
    std::size_t count = 0;
    const auto flush = [&] {
        if (count == 1)
            points[count++] = points[0];
        if (count > 1)
            painter.drawPolyline(points, int(count));
        count = 0;
    };
    std::int32_t lastIndex = -2;
    for (std::size_t slot = 0; slot < m_columns.size(); ++slot) {
        const ColumnExtent& column = m_columns[slot];
        if (column.empty())
            continue;
        // A null between two samples breaks the line: nulls are gaps.
        if (column.firstIndex != lastIndex + 1)
            flush();
        const int cx = int(std::floor(x(slot) + 0.5));
        points[count++] = QPoint(cx, y(column.first));
        if (column.firstIndex != column.lastIndex) {
            points[count++] = QPoint(cx, y(column.min));
            points[count++] = QPoint(cx, y(column.max));
            points[count++] = QPoint(cx, y(column.last));
        }
        lastIndex = column.lastIndex;
    }
    flush();
}

void DrivePlot::paintTimeAxis(QPainter& painter, const QRectF& plot, const QSize& size) {
    const DriveView& view = m_review.view();
    const double span = view.end() - view.start();
    const double step = niceStep(span / std::max(1.0, plot.width() / 110));
    painter.setFont(theme::figureFont(9, QFont::DemiBold));
    const QFontMetricsF metrics(painter.font());
    const double first = std::ceil(view.start() / step) * step;
    for (double t = first; t <= view.end() + 1e-9; t += step) {
        const qreal x = std::round(plot.left() + (t - view.start()) / span * plot.width()) + 0.5;
        for (const QRectF& area : areaRectsFor(size))
            verticalLine(painter, x, area.top() + 1, area.bottom() - 1, over(Qt::white, 0.05));
        painter.setPen(theme::muted);
        const QString label = axisTimeText(t, step);
        const qreal width = metrics.horizontalAdvance(label);
        const qreal left = std::clamp(x - width / 2, 0.0, size.width() - width);
        painter.drawText(QPointF(left, plot.bottom() + 4 + metrics.ascent()), label);
    }
}

void DrivePlot::paintEventsBand(QPainter& painter, const QRectF& plot) {
    const DriveView& view = m_review.view();
    painter.setFont(theme::bodyFont(9, QFont::DemiBold));
    const QFontMetricsF metrics(painter.font());
    std::vector<QRectF> placed;
    const auto fits = [&placed](const QRectF& box) {
        return std::none_of(placed.begin(), placed.end(), [&box](const QRectF& other) {
            return other.adjusted(-3, 0, 3, 0).intersects(box);
        });
    };
    const auto boxFor = [&](qreal x, const QString& text, bool alignRight) {
        const qreal width = metrics.horizontalAdvance(text) + 14;
        QRectF box(alignRight ? x - width : x, 3, width, kBand - 8);
        box.moveLeft(std::clamp(box.left(), 0.0, width < plot.right() ? plot.right() + kSide - width : 0.0));
        return box;
    };
    const auto pill = [&](qreal x, QString text, const QColor& colour, bool alignRight) {
        QRectF box = boxFor(x, text, alignRight);
        // A marker next to another keeps only its flag; its text is in the details.
        if (!fits(box)) {
            text = QStringLiteral("⚑");
            box = boxFor(x, text, alignRight);
        }
        placed.push_back(box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::faded(colour, 0.16));
        painter.drawRoundedRect(box, 5, 5);
        painter.setPen(colour);
        painter.drawText(box, Qt::AlignCenter, text);
        return box;
    };
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The codes read at the start and at the end stand at the ends of the drive.
    for (const bool atStart : {true, false}) {
        const ordered_json& snapshot = atStart ? m_drive->dtcStart : m_drive->dtcEnd;
        if (!snapshot.is_object())
            continue;
        const double t = atStart ? view.driveStart() : view.driveEnd();
        if (t < view.start() || t > view.end())
            continue;
        bool any = false;
        const QString codes = codesText(snapshot, any);
        const qreal x = plot.left() + (t - view.start()) / (view.end() - view.start()) * plot.width();
        pill(x, codesPillText(atStart, codes), any ? theme::alert : theme::good, !atStart);
    }
    for (const DriveMarker& marker : m_drive->markers) {
        if (marker.t < view.start() || marker.t > view.end())
            continue;
        const qreal x =
            std::round(plot.left() + (marker.t - view.start()) / (view.end() - view.start()) * plot.width()) +
            0.5;
        painter.setPen(QPen(theme::faded(theme::warning, 0.75), 0, Qt::DashLine));
        painter.drawLine(QPointF(x, kBand - 5), QPointF(x, plot.bottom()));
        pill(x - 7, metrics.elidedText(QStringLiteral("⚑ ") + marker.text, Qt::ElideRight, 170),
             theme::warning, false);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void DrivePlot::paintOverlay(QPainter& painter, const QSize& size) {
    const QRectF plot = plotRectFor(size);
    if (m_gesture == Gesture::box) {
        const QRectF box(QPointF(std::min(m_pressX, m_boxEndX), plot.top()),
                         QPointF(std::max(m_pressX, m_boxEndX), plot.bottom()));
        painter.fillRect(box, theme::faded(theme::accent, 0.12));
        painter.setPen(QPen(theme::accent, 0));
        painter.drawRect(box);
    }
    const std::optional<double>& cursor = m_review.view().cursor();
    if (cursor && *cursor >= m_review.view().start() && *cursor <= m_review.view().end()) {
        const DriveView& view = m_review.view();
        const qreal x =
            std::round(plot.left() + (*cursor - view.start()) / (view.end() - view.start()) * plot.width()) +
            0.5;
        painter.setPen(QPen(theme::faded(Qt::white, 0.7), 0));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setFont(theme::figureFont(9.5, QFont::Bold));
        const QFontMetricsF metrics(painter.font());
        const QString label = cursorTimeText(*cursor);
        const qreal width = metrics.horizontalAdvance(label) + 12;
        QRectF box(std::clamp(x - width / 2, 0.0, size.width() - width), plot.bottom() + 1, width, kAxis - 2);
        painter.fillRect(box, theme::text);
        painter.setPen(theme::background);
        painter.drawText(box, Qt::AlignCenter, label);
    }
    paintLegends(painter, size);
}

// Per area, its channels' labels, and their values at the cursor.
void DrivePlot::paintLegends(QPainter& painter, const QSize& size) {
    const auto areas = m_review.view().areas();
    const auto rects = areaRectsFor(size);
    const std::optional<double>& cursor = m_review.view().cursor();
    painter.setFont(theme::bodyFont(9.5, QFont::DemiBold));
    const QFontMetricsF metrics(painter.font());
    for (std::size_t a = 0; a < areas.size(); ++a) {
        qreal x = rects[a].left() + 8;
        qreal y = rects[a].top() + 4;
        int row = 0;
        // Two rows at most, so the lines stay in view; the table beside the
        // plots holds every value.
        const int rows = rects[a].height() > 6 * metrics.height() ? 2 : 1;
        for (std::size_t k = 0; k < areas[a].size(); ++k) {
            const std::size_t index = areas[a][k];
            const DriveChannel& channel = m_drive->channels[index];
            QString text = channel.label;
            if (cursor) {
                const std::optional<double> value = valueAt(m_drive->t, channel.values, *cursor);
                text += QStringLiteral("  ") + cursorValueText(value, channel.decimals, channel.unit);
                // The compared drive's value there, and the difference.
                const DriveOverlay* overlay = m_review.overlay();
                if (const std::optional<std::size_t> other =
                        overlay ? overlay->otherIndex(index) : std::nullopt) {
                    const std::optional<double> compared =
                        valueAt(overlay->other().t, overlay->other().channels[*other].values,
                                overlay->otherTime(*cursor));
                    text += QStringLiteral(" ┆ ") + cursorValueText(compared, channel.decimals, channel.unit);
                    if (value && compared)
                        text += QStringLiteral(" (Δ %1%2)")
                                    .arg(*compared >= *value ? QStringLiteral("+") : QString(),
                                         formatDecimal(*compared - *value, channel.decimals));
                }
            }
            const qreal width = metrics.horizontalAdvance(text) + 20;
            const QString more = QStringLiteral("+%1").arg(areas[a].size() - k);
            const qreal moreWidth = metrics.horizontalAdvance(more) + 12;
            const bool lastRow = row == rows - 1;
            if (x + width + (lastRow && k + 1 < areas[a].size() ? moreWidth : 0) > rects[a].right() &&
                x > rects[a].left() + 8) {
                if (lastRow) {
                    const QRectF box(x, y, moreWidth, metrics.height() + 2);
                    painter.fillRect(box, theme::faded(theme::background, 0.72));
                    painter.setPen(theme::muted);
                    painter.drawText(box, Qt::AlignCenter, more);
                    break;
                }
                ++row;
                x = rects[a].left() + 8;
                y += metrics.height() + 4;
            }
            const QRectF box(x, y, width, metrics.height() + 2);
            painter.fillRect(box, theme::faded(theme::background, 0.72));
            painter.fillRect(QRectF(x + 5, y + box.height() / 2 - 1.5, 8, 3), channelColour(index));
            painter.setPen(theme::text);
            painter.drawText(box.adjusted(17, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            x += width + 6;
        }
    }
}

void DrivePlot::mousePressEvent(QMouseEvent* event) {
    if (!m_drive)
        return;
    m_pressX = event->position().x();
    m_boxEndX = m_pressX;
    m_pressStart = m_review.view().start();
    const bool box = event->button() == Qt::RightButton ||
                     (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ShiftModifier));
    m_gesture = box ? Gesture::box : event->button() == Qt::LeftButton ? Gesture::pan : Gesture::none;
    // Ctrl-drag slides the compared drive along the time axis.
    if (m_gesture == Gesture::pan && event->modifiers().testFlag(Qt::ControlModifier) && m_review.overlay()) {
        m_gesture = Gesture::offset;
        m_pressOffset = m_review.overlay()->offset();
    }
}

void DrivePlot::mouseMoveEvent(QMouseEvent* event) {
    if (!m_drive)
        return;
    const double x = event->position().x();
    DriveView& view = m_review.view();
    if (m_gesture == Gesture::offset && m_review.overlay()) {
        const double secondsPerPixel = (view.end() - view.start()) / plotRect().width();
        m_review.overlay()->setOffset(m_pressOffset + (x - m_pressX) * secondsPerPixel);
    } else if (m_gesture == Gesture::pan) {
        const double secondsPerPixel = (view.end() - view.start()) / plotRect().width();
        view.pan(m_pressStart - (x - m_pressX) * secondsPerPixel - view.start());
    } else if (m_gesture == Gesture::box) {
        m_boxEndX = std::clamp(x, plotRect().left(), plotRect().right());
    } else {
        view.setCursor(timeAt(x));
    }
    m_review.viewChanged();
}

void DrivePlot::mouseReleaseEvent(QMouseEvent* event) {
    if (m_gesture == Gesture::box && std::abs(m_boxEndX - m_pressX) > 4)
        m_review.view().setRange(timeAt(m_pressX), timeAt(m_boxEndX));
    else if (m_gesture == Gesture::pan && std::abs(event->position().x() - m_pressX) < 2)
        m_review.view().setCursor(timeAt(event->position().x()));
    m_gesture = Gesture::none;
    m_review.viewChanged();
}

void DrivePlot::mouseDoubleClickEvent(QMouseEvent*) {
    m_gesture = Gesture::none;
    m_review.view().showWholeDrive();
    m_review.viewChanged();
}

void DrivePlot::wheelEvent(QWheelEvent* event) {
    if (!m_drive)
        return;
    DriveView& view = m_review.view();
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const double around = view.cursor().value_or(timeAt(event->position().x()));
    view.zoom(std::pow(kWheelStep, notches), around);
    m_review.viewChanged();
    event->accept();
}

void DrivePlot::keyPressEvent(QKeyEvent* event) {
    DriveView& view = m_review.view();
    const double span = view.end() - view.start();
    const double around = view.cursor().value_or((view.start() + view.end()) / 2);
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        view.zoom(kWheelStep, around);
        break;
    case Qt::Key_Minus:
        view.zoom(1 / kWheelStep, around);
        break;
    case Qt::Key_Left:
        view.pan(-span / 10);
        break;
    case Qt::Key_Right:
        view.pan(span / 10);
        break;
    case Qt::Key_Home:
        view.showWholeDrive();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    m_review.viewChanged();
}

void DrivePlot::leaveEvent(QEvent*) {
    update();
}
