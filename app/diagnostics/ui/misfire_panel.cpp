#include "misfire_panel.h"

#include "code_widgets.h"
#include "connection/vehicle_connection.h"
#include "diagnostics/code_summary.h"
#include "diagnostics/live_state.h"
#include "diagnostics/misfire_summary.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr qreal kStub = 3;
constexpr qreal kTrackWidth = 6;

QColor levelColour(MisfireLevel level) {
    switch (level) {
    case MisfireLevel::none:
        return theme::good;
    case MisfireLevel::some:
        return theme::warning;
    case MisfireLevel::severe:
        return theme::alert;
    }
    return theme::muted;
}
} // namespace

MisfireCell::MisfireCell(int cylinder, QWidget* parent) : QWidget(parent), m_cylinder(cylinder) {
    setObjectName(QStringLiteral("misfireCell%1").arg(cylinder));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_growth.setDuration(int(kGrowth.count()));
    m_growth.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toDouble();
        update();
    });
}

void MisfireCell::setLook(const Look& look) {
    const bool grow = look.fraction != m_look.fraction;
    const bool same = look.count == m_look.count && look.average == m_look.average &&
                      look.colour == m_look.colour && look.worst == m_look.worst &&
                      look.caption == m_look.caption && look.averageText == m_look.averageText;
    m_look = look;
    if (grow) {
        m_growth.stop();
        m_growth.setStartValue(m_shown);
        m_growth.setEndValue(look.fraction);
        m_growth.start();
    } else if (!same) {
        update();
    }
}

void MisfireCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor colour = m_look.colour.isValid() ? m_look.colour : theme::muted;

    painter.setPen(m_look.worst ? QPen(colour, 1.5) : QPen(theme::faded(Qt::white, 0.06), 1));
    painter.setBrush(theme::faded(Qt::white, 0.02));
    painter.drawRoundedRect(box, 10, 10);

    // The bar rises from the bottom of a slim track along the cell's left edge.
    const QRectF inner = box.adjusted(4, 4, -4, -4);
    const QRectF track(inner.left() + 4, inner.top() + 4, kTrackWidth, inner.height() - 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::faded(Qt::white, 0.05));
    painter.drawRoundedRect(track, kTrackWidth / 2, kTrackWidth / 2);
    const qreal height = m_shown > 0 ? std::max(kStub, track.height() * m_shown) : kStub;
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(track.left(), track.bottom() - height, track.width(), height),
                            kTrackWidth / 2, std::min(kTrackWidth / 2, height / 2));
    const QRectF textArea = inner.adjusted(kTrackWidth + 6, 0, -(kTrackWidth + 6), 0);

    QFont caption = theme::titleFont(7, QFont::Bold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter.setFont(caption);
    painter.setPen(theme::muted);
    const qreal captionHeight = QFontMetricsF(caption).height();
    painter.drawText(QRectF(textArea.left(), textArea.top() + 4, textArea.width(), captionHeight),
                     Qt::AlignCenter, m_look.caption);

    const QFont figures = theme::figureFont(std::clamp(inner.height() / 5.0, 12.0, 24.0));
    painter.setFont(figures);
    painter.setPen(colour);
    const qreal figureHeight = QFontMetricsF(figures).height();
    const QRectF countBox(textArea.left(), textArea.center().y() - figureHeight / 2, textArea.width(),
                          figureHeight);
    codeui::drawTabular(painter, countBox, QString::number(m_look.count));

    if (!m_look.averageText.isEmpty()) {
        const QFont small = theme::bodyFont(10, QFont::Medium);
        painter.setFont(small);
        painter.setPen(theme::text);
        const qreal smallHeight = QFontMetricsF(small).height();
        painter.drawText(QRectF(textArea.left(), countBox.bottom(), textArea.width(), smallHeight),
                         Qt::AlignCenter, m_look.averageText);
    }
}

MisfirePanel::MisfirePanel(const LiveState& live, const VehicleConnection& connection, QWidget* parent)
    : Card(parent), m_live(live), m_connection(connection),
      m_summary(
          codeui::label(QStringLiteral("misfireSummary"), theme::titleFont(8, QFont::Bold), theme::muted)),
      m_pages(new QStackedWidget),
      m_empty(codeui::label(QStringLiteral("misfireEmpty"), theme::bodyFont(12), theme::muted, true)),
      m_counters(new QWidget), m_grid(new QGridLayout),
      m_note(codeui::label(QStringLiteral("misfireNote"), theme::bodyFont(10.5), theme::dimText, true)) {
    setObjectName(QStringLiteral("misfirePanel"));
    QFont summaryFont = m_summary->font();
    summaryFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    m_summary->setFont(summaryFont);
    addTitleAccessory(m_summary);

    m_empty->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_empty);

    auto* column = new QVBoxLayout(m_counters);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    column->addLayout(m_grid, 1);
    column->addWidget(m_note);
    QFont bankFont = theme::titleFont(7.5, QFont::Bold);
    bankFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    for (int bank = 0; bank < 2; ++bank) {
        m_bankLabels[bank] =
            codeui::label(QStringLiteral("bankLabel%1").arg(bank + 1), bankFont, theme::muted);
        m_grid->addWidget(m_bankLabels[bank], bank, 0, Qt::AlignVCenter);
        m_grid->setRowStretch(bank, 1);
    }
    m_pages->addWidget(m_counters);
    body()->addWidget(m_pages, 1);
    refresh();
}

void MisfirePanel::rebuildGrid(int cylinders) {
    qDeleteAll(m_cells);
    m_cells.clear();
    for (int column = 1; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, 0);
    for (int bank = 1; bank <= 2; ++bank) {
        const QList<int> members = bankCylinders(bank, cylinders);
        for (int i = 0; i < members.size(); ++i) {
            auto* cell = new MisfireCell(members[i]);
            m_grid->addWidget(cell, bank - 1, i + 1);
            m_grid->setColumnStretch(i + 1, 1);
            m_cells << cell;
        }
    }
    std::sort(m_cells.begin(), m_cells.end(),
              [](const MisfireCell* a, const MisfireCell* b) { return a->cylinder() < b->cylinder(); });
}

void MisfirePanel::refresh() {
    setTitle(::tr(QStringLiteral("Ratés d'allumage"), QStringLiteral("Misfires")));
    const QList<MisfireCount>& counts = m_live.misfires();
    const bool active = isLinkActive(m_connection.status());

    if (counts.isEmpty()) {
        m_summary->setText(active ? ::tr(QStringLiteral("LECTURE…"), QStringLiteral("READING…"))
                                  : QStringLiteral("—"));
        codeui::setColour(m_summary, theme::muted);
        m_empty->setText(
            active ? ::tr(QStringLiteral("Compteurs de ratés (mode 06) non disponibles pour le moment."),
                          QStringLiteral("Misfire counters (mode 06) not available for now."))
                   : ::tr(QStringLiteral("Connectez un véhicule."), QStringLiteral("Connect a vehicle.")));
        m_pages->setCurrentWidget(m_empty);
        return;
    }

    const int total = misfireTotal(counts);
    m_summary->setText(QStringLiteral("TOTAL ") + QString::number(total) +
                       ::tr(QStringLiteral("  ·  CYCLE EN COURS"), QStringLiteral("  ·  CURRENT CYCLE")));
    codeui::setColour(m_summary, total >= 1 ? theme::warning : theme::muted);
    m_bankLabels[0]->setText(::tr(QStringLiteral("BANC 1"), QStringLiteral("BANK 1")));
    m_bankLabels[1]->setText(::tr(QStringLiteral("BANC 2"), QStringLiteral("BANK 2")));
    m_note->setText(
        ::tr(QStringLiteral("Chiffre en grand : cycle de conduite en cours · « moy. » : moyenne des 10 "
                            "derniers cycles"),
             QStringLiteral("Large number: current drive cycle · “avg”: average of the last 10 cycles")));

    const int cylinders = misfireCylinderCount(counts);
    if (m_cells.size() != cylinders)
        rebuildGrid(cylinders);
    const int scale = misfireScale(counts);
    const std::optional<int> worst = worstCylinder(counts);
    for (MisfireCell* cell : std::as_const(m_cells)) {
        const std::optional<MisfireCount> count = misfireOf(counts, cell->cylinder());
        MisfireCell::Look look;
        look.count = count ? count->current : 0;
        look.average = count ? count->average : std::nullopt;
        look.fraction = misfireBarFraction(look.count, scale);
        look.colour = levelColour(misfireLevel(cell->cylinder(), look.count, worst));
        look.worst = worst == cell->cylinder();
        look.caption = QStringLiteral("CYL ") + QString::number(cell->cylinder());
        if (look.average)
            look.averageText =
                ::tr(QStringLiteral("moy. "), QStringLiteral("avg ")) + QString::number(*look.average);
        cell->setLook(look);
    }
    m_pages->setCurrentWidget(m_counters);
}
