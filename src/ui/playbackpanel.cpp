/*
 * Plays a recorded series as a sweeping trace next to a progress bar. play() starts the sweep and
 * a QTimer, and each timeout runs tick(). tick() steps the sweep, updates the bar and repaints the
 * strip, and stops the timer with finished() once the sweep stops running. The Strip holds a
 * reference to the panel's m_sweep. m_sweep is declared before m_strip, so it already exists when
 * the strip is built.
 */
#include "ui/playbackpanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace tv {

// Draws the sweep's strip values, where 1 is the top and 0 the bottom. A negative value marks a
// column with nothing drawn.
class PlaybackPanel::Strip : public QWidget {
public:
    static constexpr int kHeight = 110;
    static constexpr int kMargin = 4;

    Strip(const PlaybackSweep& sweep, QWidget* parent) : QWidget(parent), m_sweep(sweep)
    {
        // The width is one pixel per strip column plus the margin on both sides.
        setFixedSize(PlaybackSweep::kStripWidth + 2 * kMargin, kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::Antialiasing);
        const double h = kHeight - 2 * kMargin;
        p.setPen(QPen(QColor(0, 90, 0), 1, Qt::DotLine));
        p.drawLine(QPointF(kMargin, kMargin + h / 2), QPointF(kMargin + PlaybackSweep::kStripWidth, kMargin + h / 2));
        // One path per run of drawn columns; the sweep's own column separates the new pass
        // (left of it) from the previous one (right of it).
        const std::vector<double>& strip = m_sweep.strip();
        // The sweep's column is left blank and marked only while the sweep is running and past its
        // start; otherwise cursor is -1 and no column is skipped.
        const int cursor = m_sweep.position() > 0 && m_sweep.running() ? m_sweep.column() : -1;
        QPainterPath path;
        bool open = false;
        for (int x = 0; x < PlaybackSweep::kStripWidth; ++x) {
            const double v = strip[static_cast<std::size_t>(x)];
            // Skipping a column closes the run, so the next drawn point starts a new subpath with
            // moveTo.
            if (v < 0 || x == cursor) {
                open = false;
                continue;
            }
            // For example, with h = 102, a value of 0.25 lands at y = 4 + 0.75 × 102 = 80.5.
            const QPointF at(kMargin + x, kMargin + (1.0 - v) * h);
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        p.setPen(QPen(QColor(0, 230, 0), 1.4));
        p.drawPath(path);
        if (cursor >= 0) {
            p.setPen(QPen(QColor(0, 120, 0), 2));
            p.drawLine(QPointF(kMargin + cursor, kMargin), QPointF(kMargin + cursor, kMargin + h));
        }
    }

private:
    const PlaybackSweep& m_sweep;
};

PlaybackPanel::PlaybackPanel(QWidget* parent)
    : QWidget(parent), m_strip(new Strip(m_sweep, this)), m_progress(new QProgressBar(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("playback"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(m_strip);
    m_progress->setRange(0, 100);
    h->addWidget(m_progress, 1, Qt::AlignVCenter);
    connect(m_timer, &QTimer::timeout, this, &PlaybackPanel::tick);
    // The panel stays hidden until play() is called.
    hide();
}

void PlaybackPanel::play(std::vector<std::int32_t> series, int samplesPerSecond)
{
    m_sweep.start(std::move(series));
    m_progress->setValue(0);
    show();
    m_strip->update();
    // The timer starts only if the sweep reports running after start; the panel is shown either
    // way. The interval is 1000 / rate ms with the rate held at 1 or more. For example, 250
    // samples per second gives 4 ms, and rates above 1000 give 0 ms.
    if (m_sweep.running())
        m_timer->start(1000 / std::max(samplesPerSecond, 1));
}

void PlaybackPanel::stop()
{
    m_timer->stop();
    m_sweep.stop();
    hide();
}

bool PlaybackPanel::playing() const
{
    return m_sweep.running();
}

void PlaybackPanel::tick()
{
    m_sweep.step();
    m_progress->setValue(m_sweep.progressPercent());
    m_strip->update();
    // The last pass stays on show until the panel is stopped.
    if (!m_sweep.running()) {
        m_timer->stop();
        emit finished();
    }
}

}
