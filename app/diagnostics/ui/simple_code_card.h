#pragma once

#include "core/texts.h"
#include "diagnostics/code_summary.h"
#include "diagnostics/trouble_codes.h"
#include "ui/card.h"

#include <QColor>
#include <QList>
#include <optional>

class ChangeNotifier;
class CodeReadings;
class IconView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ShellActions;
class VehicleConnection;

// The simple screen's trouble codes: one verdict in plain words, each code once
// with its kind (stored, pending, permanent) in its colour, and two large buttons. Opening it with a car and
// no reading yet reads the codes.
class SimpleCodeCard : public Card {
    Q_OBJECT
public:
    SimpleCodeCard(CodeReadings& readings, const VehicleConnection& connection, ChangeNotifier& changes,
                   ShellActions& shell, QWidget* parent = nullptr);

    // Shows the readings; called on each change notification.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readOrConnect();
    void rebuildList(const QList<DriverCode>& codes);

    CodeReadings& m_readings;
    const VehicleConnection& m_connection;
    ShellActions& m_shell;
    IconView* m_icon;
    QLabel* m_headline;
    QLabel* m_lamp;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    QLabel* m_tip;
    QLabel* m_permanentNote;
    QPushButton* m_read;
    QPushButton* m_clear;
    // What the list shows, so it is rebuilt only when that changes.
    QList<DriverCode> m_listed;
    AppLang m_listedLanguage = AppLang::fr;
};
