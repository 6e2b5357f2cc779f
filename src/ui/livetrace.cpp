/*
 * Keeps the plot as an off-screen image that addSample extends by one column per sample, while
 * paintEvent copies only the dirty part of that image into the widget and draws the scale, the
 * optional pressure bar and the margins around it. resetImage rebuilds the image at the plot's
 * current size. It runs on resize, on clear, when the bar is toggled, and lazily while the image
 * is still null. The counters m_drawn, m_pendingSample and m_shown link drawing to painting:
 * samples count as shown, and the hook fires, only when a paint runs after them.
 */
#include "ui/livetrace.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tv {

namespace {

const QColor kBackground(0xFF, 0xFF, 0xF4);
const QColor kGrid(0xDD, 0xDD, 0xCC);
const QColor kOscillation(0x00, 0x40, 0xA0);
const QColor kPressure(0xC0, 0x30, 0x30);
// Blanked on every sample just right of the write column, so the gap travels with the sweep.
constexpr int kSweepGap = 12;   // the blank band ahead of the sweep

}

LiveTrace::LiveTrace(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("liveTrace"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The plot starts after the scale, keeps 4 pixels above and below, and leaves kBarWidth plus 4 on
// the right when the bar is shown. max(1, …) keeps the image from becoming zero-sized on a tiny
// widget. Example: a 640x300 widget with the bar gives a plot at (44,4) that is 640-44-26 = 570
// wide and 292 high.
QRect LiveTrace::plotRect() const
{
    const int right = m_barShown ? kBarWidth + 4 : 0;
    return QRect(kScaleWidth, 4, std::max(1, width() - kScaleWidth - right), std::max(1, height() - 8));
}

// Maps 0..kMaxPressure linearly onto the image rows, with 0 on the bottom row, and clamps anything
// outside that range. Example: with a height of 292, 150 mmHg gives 291 - 150*291/300 = 291 - 145
// = 146.
int LiveTrace::yOfPressure(int pressure) const
{
    const int h = m_image.height();
    const int p = std::clamp(pressure, 0, kMaxPressure);
    return h - 1 - p * (h - 1) / kMaxPressure;
}

// Centres the oscillation on the middle row with positive values upward. It is scaled by m_gain,
// truncated, and then clamped, so a large swing flattens at the edge. Example: height 292, value
// 20 and gain 1.5 give 146 - 30 = 116.
int LiveTrace::yOfOscillation(int oscillation) const
{
    const int h = m_image.height();
    const int y = h / 2 - static_cast<int>(oscillation * m_gain);
    return std::clamp(y, 0, h - 1);
}

void LiveTrace::resetImage()
{
    const QRect r = plotRect();
    // The image is assigned before the grid is drawn because yOfPressure reads its height; the
    // grid lines fall at 50 to 250 mmHg.
    m_image = QImage(r.size(), QImage::Format_RGB32);
    m_image.fill(kBackground);
    QPainter p(&m_image);
    p.setPen(kGrid);
    for (int mmHg = 50; mmHg < kMaxPressure; mmHg += 50)
        p.drawLine(0, yOfPressure(mmHg), m_image.width(), yOfPressure(mmHg));
    m_x = 0;
    // Forgetting the last point keeps the next sample from being joined to the old trace.
    m_havePoint = false;
}

void LiveTrace::clear()
{
    resetImage();
    // With m_shown back at zero, the first paint of the next run calls the hook again.
    m_drawn = m_shown = m_pendingSample = 0;
    m_pressure = 0;
    update();
}

void LiveTrace::resizeEvent(QResizeEvent*)
{
    // A new size starts a new sweep; the samples already drawn are not kept.
    resetImage();
}

void LiveTrace::setPressureBarShown(bool shown)
{
    // An unchanged setting returns early so the drawn sweep is not wiped; a real change alters
    // plotRect's width and must rebuild the image.
    if (shown == m_barShown)
        return;
    m_barShown = shown;
    resetImage();
    update();
}

void LiveTrace::addSample(int n, int pressure, int oscillation)
{
    // A sample can arrive before the first resize or paint has created the image.
    if (m_image.isNull())
        resetImage();
    const int w = m_image.width();
    // After the last column the sweep restarts at the left edge without a line across the wrap.
    if (m_x >= w) {
        m_x = 0;
        m_havePoint = false;
    }
    const QPoint osc(m_x, yOfOscillation(oscillation));
    const QPoint press(m_x, yOfPressure(pressure));
    QRect touched(m_x, 0, 1, m_image.height());
    {
        QPainter p(&m_image);
        // Clear the band ahead so the new sweep is told from the old one.
        const QRect gap(m_x + 1, 0, kSweepGap, m_image.height());
        p.fillRect(gap, kBackground);
        touched |= gap;
        p.setPen(kOscillation);
        if (m_havePoint) {
            p.drawLine(m_lastOsc, osc);
            touched |= QRect(m_lastOsc, osc).normalized();
        } else {
            p.drawPoint(osc);
        }
        p.setPen(QPen(kPressure, 2));
        if (m_havePoint)
            p.drawLine(m_lastPress, press);
        else
            p.drawPoint(press);
    }
    m_lastOsc = osc;
    m_lastPress = press;
    m_havePoint = true;
    ++m_x;
    // Both counters take the maximum, so a repeated or older sample number never lowers them.
    m_drawn = std::max(m_drawn, n);
    m_pendingSample = std::max(m_pendingSample, n);
    const int oldPressure = m_pressure;
    m_pressure = pressure;
    const QRect plot = plotRect();
    // touched covers the column, the blanked gap and the oscillation segment. It is widened by 2
    // pixels for the thick pressure pen, moved into widget coordinates and cut to the plot, so
    // only that strip repaints.
    update(touched.adjusted(-2, 0, 2, 0).translated(plot.topLeft()).intersected(plot));
    // The bar, everything right of the plot, repaints only when the pressure changed.
    if (m_barShown && oldPressure != pressure)
        update(QRect(plot.right() + 1, 0, width() - plot.right(), height()));
}

void LiveTrace::drawScale(QPainter& p) const
{
    const QRect plot = plotRect();
    p.fillRect(QRect(0, 0, kScaleWidth, height()), palette().window());
    p.setPen(palette().windowText().color());
    QFont f = font();
    // One point smaller than the widget font, but never below 7.
    f.setPointSize(std::max(7, f.pointSize() - 1));
    p.setFont(f);
    for (int mmHg = 0; mmHg <= kMaxPressure; mmHg += 50) {
        const int y = plot.top() + yOfPressure(mmHg);
        p.drawLine(kScaleWidth - 6, y, kScaleWidth - 1, y);
        p.drawText(QRect(0, y - 8, kScaleWidth - 8, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(mmHg));
    }
}

void LiveTrace::drawBar(QPainter& p) const
{
    const QRect plot = plotRect();
    const QRect frame(plot.right() + 5, plot.top(), kBarWidth, plot.height());
    p.fillRect(frame.adjusted(0, 0, 1, 1), kBackground);
    // The bar runs from the current pressure's row down to the plot's bottom edge.
    const int top = plot.top() + yOfPressure(m_pressure);
    p.fillRect(QRect(frame.left(), top, kBarWidth, frame.bottom() - top + 1), kPressure);
    p.setPen(kGrid);
    p.drawRect(frame);
}

// The widget is opaque, so nothing is erased for it. Each area is redrawn only when the dirty
// rectangle reaches into it: the plot from the kept image, the scale, the right-hand area with the
// bar, and the strips above and below the plot.
void LiveTrace::paintEvent(QPaintEvent* event)
{
    if (m_image.isNull())
        resetImage();
    QPainter p(this);
    const QRect plot = plotRect();
    const QRect dirty = event->rect();
    if (dirty.intersects(plot)) {
        const QRect part = dirty.intersected(plot);
        p.drawImage(part.topLeft(), m_image, part.translated(-plot.topLeft()));
    }
    if (dirty.left() < kScaleWidth)
        drawScale(p);
    if (dirty.right() > plot.right()) {
        p.fillRect(QRect(plot.right() + 1, 0, width() - plot.right(), height()), palette().window());
        if (m_barShown)
            drawBar(p);
    }
    if (dirty.top() < plot.top() || dirty.bottom() > plot.bottom()) {
        p.fillRect(QRect(kScaleWidth, 0, plot.width(), plot.top()), palette().window());
        p.fillRect(QRect(kScaleWidth, plot.bottom() + 1, plot.width(), height() - plot.bottom()), palette().window());
    }
    // Each paint marks every sample drawn so far as shown, so the hook is called once per paint
    // that advanced that number rather than once per sample.
    if (m_pendingSample > m_shown) {
        m_shown = m_pendingSample;
        if (m_hook)
            m_hook(m_shown);
    }
}

}
