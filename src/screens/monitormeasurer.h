#pragma once

#include "device/measurementsession.h"
#include "device/repeatinterval.h"
#include "monitor/monitorrun.h"
#include "screens/workstationsession.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace tv {

class ByteStream;
class Tdbform;
struct TOptionData;

// The measuring side of the monitoring run: the live measurement on the channel's own port
// in its monitoring form (its port type, compression rate and stop pressure, automatic start
// 1 s after the device is ready), then storing through the review's opening on a fresh
// record, as every live measurement is stored.
class MonitorMeasurer : public QObject, public ChannelMeasurer
{
    Q_OBJECT

public:
    // Opens the stream of a channel (its port number and type); null when there is none.
    using StreamFactory = std::function<std::unique_ptr<ByteStream>(int channel, const MonitorChannel& record)>;
    // A device that never finishes (a hung link) is given up after this long.
    static constexpr int kMeasurementLimitMs = 5 * 60 * 1000;

    MonitorMeasurer(Tdbform& db, TOptionData& options, StreamFactory streams, QObject* parent = nullptr);
    ~MonitorMeasurer() override;

    bool begin(int channel, const MonitorChannel& record, Done done) override;

    // The serial ports of the workstation: the channel's port number through the port map,
    // at its port type's speed.
    static StreamFactory serial_ports();

signals:
    // The cuff pressure while measuring, for the monitoring window's " mm hg".
    void pressure(int mmHg);

private:
    void onFinished(int result);
    void report(const ChannelOutcome& outcome);
    void release();

    Tdbform& m_db;
    TOptionData& m_opt;
    StreamFactory m_streams;
    WorkstationSession m_session;
    RepeatInterval m_repeat;
    std::unique_ptr<ByteStream> m_stream;
    std::unique_ptr<MeasurementSession> m_measurement;
    MonitorChannel m_record;
    Done m_done;
    QTimer m_startTimer;
    QTimer m_watchdog;
};

} // namespace tv
