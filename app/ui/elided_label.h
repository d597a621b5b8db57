#pragma once

#include <QLabel>

// A one-line label that, given less room than its text needs, ends the text
// with "…" and shows the whole of it as its tooltip, instead of cutting it
// mid-letter as QLabel does. Its text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Use this rather than setText(), which QLabel does not let a label follow.
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;
    // The text as painted: the whole text, or its elided form.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTip();
    QString m_tipSet;
};
