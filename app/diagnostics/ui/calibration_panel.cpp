#include "calibration_panel.h"

#include "cloud/account_session.h"
#include "code_widgets.h"
#include "connection/vehicle_connection.h"
#include "diagnostics/panel_rows.h"
#include "ui/theme.h"
#include "vehicle/tuned_texts.h"
#include "vehicle/tuned_vehicles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QWidget* line(const CalibrationLine& texts) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("calibrationLine"));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = codeui::label(QStringLiteral("calibrationLeft"), theme::bodyFont(11), theme::text, true);
    left->setText(texts.left);
    left->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* right =
        codeui::label(QStringLiteral("calibrationRight"), theme::titleFont(8.5, QFont::Medium), theme::muted);
    right->setText(texts.right);
    right->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(left, 1);
    row->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return widget;
}

} // namespace

CalibrationPanel::CalibrationPanel(const VehicleConnection& connection, const TunedVehicles& tuned,
                                   const AccountSession& account, QWidget* parent)
    : Card(parent), m_connection(connection), m_tuned(tuned), m_account(account),
      m_badge(new Badge(QString(), theme::muted)),
      m_empty(codeui::label(QStringLiteral("calibrationEmpty"), theme::bodyFont(12), theme::muted, true)),
      m_scroll(codeui::scrollColumn(QStringLiteral("calibrationList"), m_column)) {
    setObjectName(QStringLiteral("calibrationPanel"));
    m_badge->setObjectName(QStringLiteral("compareBadge"));
    addTitleAccessory(m_badge);
    m_empty->setAlignment(Qt::AlignCenter);
    body()->addWidget(m_empty, 1);
    body()->addWidget(m_scroll, 1);
    refresh();
}

void CalibrationPanel::refresh() {
    setTitle(::tr(QStringLiteral("Contrôle de la carto"), QStringLiteral("Calibration check")));
    const QList<ModuleCalibration>& modules = m_connection.calibrations();
    const bool any = !modules.isEmpty();
    // The shop's answer about this car, as the top bar's badge shows it.
    const CalibrationCheckText check = calibrationCheckText(m_tuned.status(), modules, m_account.isStaff());
    m_badge->setVisible(any);
    m_badge->setText(check.badge);
    m_badge->setColour(check.verdict == CalibrationCheckText::Verdict::matches   ? theme::good
                       : check.verdict == CalibrationCheckText::Verdict::differs ? theme::alert
                                                                                 : theme::muted);
    m_empty->setVisible(!any);
    m_scroll->setVisible(any);
    if (!any) {
        m_empty->setText(m_connection.status() == LinkStatus::off
                             ? ::tr(QStringLiteral("Connectez-vous au véhicule pour lire la carto."),
                                    QStringLiteral("Connect to the vehicle to read the calibration."))
                             : ::tr(QStringLiteral("Le calculateur n'a pas donné ses numéros de carto."),
                                    QStringLiteral("The ECU did not report its calibration numbers.")));
        return;
    }
    if (m_shown != modules || m_shownLanguage != currentLanguage() || m_shownNote != check.note)
        rebuild(modules, check.note);
}

void CalibrationPanel::rebuild(const QList<ModuleCalibration>& modules, const QString& noteText) {
    codeui::clear(m_column);
    QFont moduleFont = theme::titleFont(8.5, QFont::Bold);
    moduleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    for (const ModuleCalibration& module : modules) {
        auto* name = codeui::label(QStringLiteral("calibrationModule"), moduleFont, theme::accent);
        name->setText(moduleNameNow(module.module).toUpper());
        name->setContentsMargins(0, 4, 0, 0);
        m_column->addWidget(name);
        for (const CalibrationId& id : module.obd)
            m_column->addWidget(line(calibrationLine(id)));
        for (const CalibrationId& block : module.gm)
            m_column->addWidget(line(gmBlockLine(block)));
    }
    auto* note =
        codeui::label(QStringLiteral("calibrationNote"), theme::bodyFont(10.5), theme::dimText, true);
    note->setText(noteText);
    note->setContentsMargins(0, 8, 0, 0);
    m_column->addWidget(note);
    m_column->addStretch(1);
    m_shown = modules;
    m_shownNote = noteText;
    m_shownLanguage = currentLanguage();
}
