#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace chiplore {

// Lengths of windows and controls are kept in twips, 1440 to the inch; this
// converts them at the logical DPI of the screen a widget is on (96 DPI
// gives 15 twips to a pixel).
class Twips {
public:
    explicit Twips(const QWidget* widget)
    {
        const QScreen* screen = widget ? widget->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
        m_perPixel = 1440.0 / (dpi > 0 ? dpi : 96.0);
    }

    double perPixel() const { return m_perPixel; }
    int px(double twips) const { return int(std::lround(twips / m_perPixel)); }
    double twips(int pixels) const { return pixels * m_perPixel; }
    void place(QWidget* widget, int left, int top, int width, int height) const
    {
        widget->setGeometry(px(left), px(top), px(width), px(height));
    }

private:
    double m_perPixel = 15.0;
};

}  // namespace chiplore
