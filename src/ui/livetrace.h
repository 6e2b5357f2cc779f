#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>

namespace tv {

// The oscillogram panel of the measurement window: the oscillation (times the display gain)
// around the middle line and the cuff pressure against a scale of 0 to 300 mmHg, written
// from left to right and wrapping at the right edge like a monitor's sweep. Each sample is
// drawn once onto a kept image and only the strip it touched is repainted, so the cost per
// sample stays the same however long the measurement runs.
class LiveTrace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScaleWidth = 44;   // the pressure scale on the left
    static constexpr int kBarWidth = 22;     // the pressure bar on the right
    static constexpr int kMaxPressure = 300;

    explicit LiveTrace(QWidget* parent = nullptr);

    void setGain(double gain) { m_gain = gain; }
    void setPressureBarShown(bool shown);
    bool pressureBarShown() const { return m_barShown; }
    // Sample n (1-based) with its pressure in mmHg and its oscillation value.
    void addSample(int n, int pressure, int oscillation);
    void clear();

    int samplesDrawn() const { return m_drawn; }
    // The last sample that reached the screen (a paint covered it).
    int samplesShown() const { return m_shown; }
    // Called from each paint with the highest sample number it showed (benchmarks).
    void setShownHook(std::function<void(int)> hook) { m_hook = std::move(hook); }

    QSize sizeHint() const override { return {640, 300}; }
    QSize minimumSizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect plotRect() const;
    int yOfPressure(int pressure) const;
    int yOfOscillation(int oscillation) const;
    void resetImage();
    void drawScale(QPainter& p) const;
    void drawBar(QPainter& p) const;

    QImage m_image;          // the plot area, drawn incrementally
    double m_gain = 1.0;
    bool m_barShown = false;
    int m_x = 0;             // next column in the plot
    int m_drawn = 0;
    int m_shown = 0;
    int m_pendingSample = 0; // highest sample drawn since the last paint
    int m_pressure = 0;
    QPoint m_lastOsc, m_lastPress;
    bool m_havePoint = false;
    std::function<void(int)> m_hook;
};

}
