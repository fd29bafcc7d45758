#pragma once

#include "shell/UMyForm.h"

#include <QWidget>

class QLabel;
class QPainter;
class QPropertyAnimation;

// The house colours behind the product's pictures (the splash, the About box).
void PaintBrandBackground(QPainter& p, const QRect& area);

// The splash window of the start-up: borderless, of fixed size, with the status line `LInfo`
// along its bottom edge and the program's version in `lblVer`.
class TFrmSplash : public TMyForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 696;
    static constexpr int ClientHeight = 241;
    static constexpr int FadeMs = 1000;

    explicit TFrmSplash(QWidget* parent = nullptr);

    // Places the window in the middle of its screen.
    void CentreOnScreen();
    // Shows the window and blends it in over FadeMs.
    void ShowFaded();
    // Sets the status line and repaints at once (the start-up blocks the event loop).
    void SetInfo(const QString& text);

    QLabel* LInfo = nullptr;
    QLabel* lblVer = nullptr;

protected:
    // The splash is placed by the start-up, not by a stored layout.
    void FormShow() override {}
    void FormClose() override {}
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QPropertyAnimation* m_fade = nullptr;
};
