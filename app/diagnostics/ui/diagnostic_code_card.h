#pragma once

#include "core/texts.h"
#include "diagnostics/trouble_codes.h"
#include "ui/card.h"

#include <optional>

class BusyIndicator;
class CodeReadings;
class IconView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ShellActions;
class VehicleConnection;

// The diagnostic tab's trouble codes: lamp state, read and clear buttons, the
// last failure, and the codes of the last reading by kind, one row per module.
class DiagnosticCodeCard : public Card {
    Q_OBJECT
public:
    DiagnosticCodeCard(CodeReadings& readings, const VehicleConnection& connection, ShellActions& shell,
                       QWidget* parent = nullptr);

    void refresh();
    // How much taller the code list would need to be to show every code
    // (negative: room to spare); nothing when no list is shown.
    std::optional<int> listShortfall() const;

private:
    void refreshBody();
    void rebuildList(const TroubleCodeScan& scan);

    CodeReadings& m_readings;
    const VehicleConnection& m_connection;
    ShellActions& m_shell;
    IconView* m_lampIcon;
    QLabel* m_lampText;
    QPushButton* m_read;
    QPushButton* m_clear;
    BusyIndicator* m_busy;
    QLabel* m_readAt;
    QLabel* m_message;
    QStackedWidget* m_pages;
    QLabel* m_empty;
    QWidget* m_clean;
    QLabel* m_cleanText;
    QVBoxLayout* m_list;
    QWidget* m_scroll = nullptr;
    // What the list shows, so it is rebuilt only when the reading or the language changes.
    std::optional<TroubleCodeScan> m_listed;
    AppLang m_listedLanguage = AppLang::fr;
};
