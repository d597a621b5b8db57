#pragma once

#include "ui/overlay.h"
#include "vehicle/recalls.h"

#include <QCoroTask>
#include <QSet>
#include <optional>

class CodeReadings;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RecallsBulletins;
class ShellActions;
class Telemetry;
class VehicleConnection;
class VehicleInfoStore;

// The safety recalls and the manufacturers' bulletins of the decoded car, the
// bulletins that mention the car's trouble codes first, with a search and the
// bulletins' documents opened in the browser.
class RecallsBulletinsDialog : public Overlay {
    Q_OBJECT
public:
    RecallsBulletinsDialog(const VehicleInfoStore& vehicleInfo, RecallsBulletins& recalls,
                           const VehicleConnection& connection, const CodeReadings& readings,
                           Telemetry& telemetry, ShellActions& shell, QWidget* host);

    // Loads the data, from the 7-day cache unless `force` (REFRESH).
    void load(bool force);

private:
    QCoro::Task<> loadData(quint64 generation, bool force);
    QCoro::Task<> openDocument(qint64 key, qint64 nhtsaId);
    void render();
    void renderTabs();
    QWidget* recallCard(const RecallRecord& recall);
    QWidget* bulletinCard(const BulletinRecord& bulletin, qint64 key, const QSet<QString>& carCodes);
    QSet<QString> carCodes() const;

    const VehicleInfoStore& m_vehicleInfo;
    RecallsBulletins& m_recalls;
    const VehicleConnection& m_connection;
    const CodeReadings& m_readings;
    Telemetry& m_telemetry;
    ShellActions& m_shell;
    std::optional<RecallsAndBulletins> m_data;
    std::optional<QString> m_error;
    int m_tab = 0;
    QString m_search;
    // Bulletins by id; those without one by their place, as negative keys.
    QSet<qint64> m_expanded;
    QSet<qint64> m_loadingDocuments;
    // Each load has its number: a slow earlier one never overwrites a later one.
    quint64 m_generation = 0;
    QPushButton* m_bulletinsTab;
    QPushButton* m_recallsTab;
    QLineEdit* m_searchField;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};
