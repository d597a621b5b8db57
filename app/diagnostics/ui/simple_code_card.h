#pragma once

#include "core/texts.h"
#include "diagnostics/code_summary.h"
#include "diagnostics/trouble_codes.h"
#include "ui/card.h"

#include <QColor>
#include <QList>
#include <optional>

class AppController;
class IconView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ShellActions;

// The simple screen's trouble codes: one verdict in plain words, each code once
// with its kind (stored, pending, permanent) in its colour, and two large buttons. Opening it with a car and
// no reading yet reads the codes.
class SimpleCodeCard : public Card {
    Q_OBJECT
public:
    SimpleCodeCard(AppController& controller, ShellActions& shell, QWidget* parent = nullptr);

    // Shows the controller's state; called on each of its notifications.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readOrConnect();
    void rebuildList(const QList<DriverCode>& codes);

    AppController& m_controller;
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
