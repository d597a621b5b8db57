#include "compare_panel.h"

#include "core/detached.h"
#include "core/texts.h"
#include "review/drive_review.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString valueText(const std::optional<double>& value, int decimals) {
    return value ? formatDecimal(*value, decimals) : QStringLiteral("—");
}

} // namespace

ComparePanel::ComparePanel(DriveReview& review, LogChooser chooseLog, QWidget* parent)
    : QWidget(parent), m_review(review), m_chooseLog(std::move(chooseLog)),
      m_compare(buttons::outlined(QString(), theme::muted, Icon::folder)), m_other(new QLabel),
      m_offset(new QLineEdit), m_align(buttons::outlined(QString(), theme::accent)),
      m_close(buttons::flat(QString(), Icon::close)), m_problem(new QLabel),
      m_table(new QTableWidget(0, 10)) {
    setObjectName(QStringLiteral("comparePanel"));
    m_compare->setObjectName(QStringLiteral("compareChoose"));
    m_other->setObjectName(QStringLiteral("compareOther"));
    m_offset->setObjectName(QStringLiteral("compareOffset"));
    m_align->setObjectName(QStringLiteral("compareAlign"));
    m_close->setObjectName(QStringLiteral("compareClose"));
    m_problem->setObjectName(QStringLiteral("compareProblem"));
    m_table->setObjectName(QStringLiteral("compareTable"));
    m_offset->setMaximumWidth(110);
    m_problem->setStyleSheet(QStringLiteral("color:%1;").arg(theme::warning.name()));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setMaximumHeight(190);
    m_table->setStyleSheet(QStringLiteral("QTableWidget{background:%1;}").arg(theme::panel.name()));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_compare);
    row->addWidget(m_other, 1);
    row->addWidget(m_offset);
    row->addWidget(m_align);
    row->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(row);
    layout->addWidget(m_problem);
    layout->addWidget(m_table);

    connect(m_compare, &QPushButton::clicked, this, &ComparePanel::chooseOther);
    connect(m_align, &QPushButton::clicked, this, &ComparePanel::alignAtCursor);
    connect(m_close, &QPushButton::clicked, this, [this] { m_review.closeOverlay(); });
    connect(m_offset, &QLineEdit::editingFinished, this, [this] {
        DriveOverlay* overlay = m_review.overlay();
        if (!overlay)
            return;
        if (const std::optional<double> seconds = parseOffset(m_offset->text()))
            overlay->setOffset(*seconds);
        m_review.viewChanged();
    });
    connect(&m_review, &DriveReview::changed, this, &ComparePanel::refresh);
    refresh();
}

void ComparePanel::chooseOther() {
    const QString path = m_chooseLog ? m_chooseLog(this) : QString();
    if (!path.isEmpty())
        runDetached(m_review.openOverlay(path));
}

void ComparePanel::alignAtCursor() {
    DriveOverlay* overlay = m_review.overlay();
    if (!overlay || !m_review.view().cursor())
        return;
    overlay->alignAt(*m_review.view().cursor());
    m_review.viewChanged();
}

void ComparePanel::refresh() {
    const DriveOverlay* overlay = m_review.overlay();
    m_compare->setText(overlay ? ::tr(QStringLiteral("AUTRE TRAJET…"), QStringLiteral("ANOTHER DRIVE…"))
                               : ::tr(QStringLiteral("COMPARER…"), QStringLiteral("COMPARE…")));
    m_compare->setEnabled(m_review.loaded().wholeDrive());
    m_align->setText(::tr(QStringLiteral("ALIGNER AU CURSEUR"), QStringLiteral("ALIGN AT CURSOR")));
    m_align->setToolTip(::tr(QStringLiteral("Place le début de l'autre trajet au curseur ; Ctrl + glisser "
                                            "sur les courbes le déplace"),
                             QStringLiteral("Puts the other drive's start at the cursor; Ctrl + drag on "
                                            "the plots moves it")));
    m_close->setToolTip(
        ::tr(QStringLiteral("Fermer la comparaison"), QStringLiteral("Close the comparison")));
    m_problem->setText(m_review.overlayProblem());
    m_problem->setVisible(!m_review.overlayProblem().isEmpty());
    for (QWidget* widget :
         {static_cast<QWidget*>(m_other), static_cast<QWidget*>(m_offset), static_cast<QWidget*>(m_align),
          static_cast<QWidget*>(m_close), static_cast<QWidget*>(m_table)})
        widget->setVisible(overlay != nullptr);
    if (!overlay)
        return;
    m_align->setEnabled(m_review.view().cursor().has_value());
    m_other->setText(::tr(QStringLiteral("En pointillés : %1 · %2 voies communes"),
                          QStringLiteral("Dashed: %1 · %2 shared channels"))
                         .arg(QFileInfo(m_review.overlayPath()).fileName())
                         .arg(overlay->shared().size()));
    if (!m_offset->hasFocus())
        m_offset->setText(formatDecimal(overlay->offset(), 1) + QStringLiteral(" s"));
    m_table->setHorizontalHeaderLabels(
        {::tr(QStringLiteral("Voie"), QStringLiteral("Channel")),
         ::tr(QStringLiteral("moy."), QStringLiteral("mean")),
         ::tr(QStringLiteral("moy. 2"), QStringLiteral("mean 2")), QStringLiteral("min"),
         QStringLiteral("min 2"), QStringLiteral("max"), QStringLiteral("max 2"),
         ::tr(QStringLiteral("curseur"), QStringLiteral("cursor")),
         ::tr(QStringLiteral("curseur 2"), QStringLiteral("cursor 2")), QStringLiteral("Δ")});
    const DriveView& view = m_review.view();
    m_table->setRowCount(int(overlay->shared().size()));
    for (std::size_t i = 0; i < overlay->shared().size(); ++i) {
        const DriveChannel& channel = overlay->base().channels[overlay->shared()[i].base];
        const int decimals = channel.decimals;
        const DriveOverlay::Stats stats = overlay->statsOver(i, view.start(), view.end());
        const auto stat = [decimals](const RangeStats& s, double RangeStats::*member) {
            return s.count ? formatDecimal(s.*member, decimals) : QStringLiteral("—");
        };
        DriveOverlay::CursorValues at;
        if (view.cursor())
            at = overlay->valuesAt(i, *view.cursor());
        const QStringList cells{channel.unit.isEmpty()
                                    ? channel.label
                                    : channel.label + QStringLiteral(" (") + channel.unit + u')',
                                stat(stats.base, &RangeStats::mean),
                                stat(stats.other, &RangeStats::mean),
                                stat(stats.base, &RangeStats::min),
                                stat(stats.other, &RangeStats::min),
                                stat(stats.base, &RangeStats::max),
                                stat(stats.other, &RangeStats::max),
                                valueText(at.base, decimals),
                                valueText(at.other, decimals),
                                valueText(at.difference(), decimals)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                               : Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(int(i), column, item);
        }
    }
}
