/*
 * Paints and places the borderless startup window. The name and the thin line are drawn by
 * paintEvent over a gradient, while the status and version texts are child labels with transparent
 * backgrounds, so the gradient shows through. A new status text and activation repaint at once
 * instead of waiting for the event loop.
 */
#include "shell/USplash.h"

#include "shell/StringDictionary.h"
#include "shell/UTQConvert.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

void PaintBrandBackground(QPainter& p, const QRect& area) {
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0.0, QColor(0x1d, 0x4e, 0x6b));
    g.setColorAt(1.0, QColor(0x2f, 0x8f, 0x8a));
    p.fillRect(area, g);
}

TFrmSplash::TFrmSplash(QWidget* parent) : TMyForm<QWidget>(parent) {
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(ClientWidth, ClientHeight);
    setWindowTitle(Dict::ProgramName);

    LInfo = new QLabel(this);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    lblVer = new QLabel(ProgramVersionText(), this);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    lblVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {LInfo, lblVer})
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LInfo, 1);
    bottom->addWidget(lblVer);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 8, 12, 6);
    // The stretch takes the spare height and pushes the labels down, under the line that
    // paintEvent draws.
    lay->addStretch(1);
    lay->addLayout(bottom);
}

void TFrmSplash::CentreOnScreen() {
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr)
        return;
    const QRect g = scr->geometry();
    // nearbyint rounds halves to even by default: a screen 1366 wide and a window 401 wide give
    // 683 - 200.5 = 482.5, so 482. The screen's own x and y are added because a second monitor
    // need not start at 0,0.
    move(g.x() + int(std::nearbyint(g.width() / 2.0 - width() / 2.0)),
         g.y() + int(std::nearbyint(g.height() / 2.0 - height() / 2.0)));
}

void TFrmSplash::ShowFaded() {
    // Opacity goes to zero before show, or the window would flash at full strength first. The fade
    // advances only while events are processed.
    setWindowOpacity(0.0);
    show();
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(FadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TFrmSplash::SetInfo(const QString& text) {
    LInfo->setText(text);
    repaint();
}

bool TFrmSplash::event(QEvent* e) {
    const bool r = TMyForm<QWidget>::event(e);
    if (e->type() == QEvent::WindowActivate)
        repaint();
    return r;
}

void TFrmSplash::paintEvent(QPaintEvent*) {
    // The picture of the splash: the product's name on the house colours.
    QPainter p(this);
    PaintBrandBackground(p, rect());
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 2.6);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Taking 50 pixels off the bottom centres the name in the space above the line.
    p.drawText(rect().adjusted(24, 0, -24, -50), Qt::AlignLeft | Qt::AlignVCenter,
               Dict::ProgramName);
    p.setPen(QColor(255, 255, 255, 90));
    p.drawLine(12, height() - 34, width() - 12, height() - 34);
}
