#pragma once

#include "screens/playbacksweep.h"

#include <QWidget>

class QProgressBar;
class QTimer;

namespace tv {

// The review window's playback strip: PlaybackSweep on a 400-pixel strip with its progress
// bar, stepped by a timer at the record's own sample rate.
class PlaybackPanel : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackPanel(QWidget* parent = nullptr);

    // Shows the panel and plays `series` recorded at `samplesPerSecond`.
    void play(std::vector<std::int32_t> series, int samplesPerSecond);
    // Stops the timer and hides the panel.
    void stop();
    bool playing() const;

    const PlaybackSweep& sweep() const { return m_sweep; }
    QProgressBar* progress() const { return m_progress; }
    // One timer tick (tests step the sweep with it instead of waiting for the timer).
    void tick();

signals:
    void finished();

private:
    class Strip;
    PlaybackSweep m_sweep;
    Strip* m_strip;
    QProgressBar* m_progress;
    QTimer* m_timer;
};

}
