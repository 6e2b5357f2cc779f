#pragma once

#include "analysis/tmmax.h"
#include "core/tparm.h"
#include "monitor/monitorrun.h"
#include "screens/monitormeasurer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tv {

class Tdbform;
struct TOptionData;

// The monitoring window ("Monitoring") without its widgets: the channel grid, the results
// table of the current channel with its colours and arrows, the three trends, the buttons,
// the clock and "Paused", the alert and information windows' content, over one MonitorRun
// and its measurer. Colours are 0xRRGGBB.
class MonitorWindowLogic : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t kCurrentRow = 0xF9F8B9;
    static constexpr uint32_t kAlarmRow = 0xFF0000;
    static constexpr uint32_t kWaitingAlert = 0xFF8000;
    static constexpr uint32_t kWithin = 0xD5FFCC;
    static constexpr uint32_t kOutside = 0xFFD2CC;
    static constexpr uint32_t kWhite = 0xFFFFFF;
    static constexpr uint32_t kLevel = 0xFFFF00;

    struct GridRow {
        int channel = 0;              // 0..9
        QString number, name, interval, stopMode, alarm, timeToStart, status, left;
        uint32_t background = kWhite; // the row's colour
        bool timeOrange = false;      // an alarm waits for its repeat (delayed alert)
        uint32_t statusBackground = 0, statusText = 0;
        bool circleBright = false;
    };
    struct ResultCell {
        QString text;
        uint32_t background = kWhite;
        int arrow = 0;                // 1 above the maximum, -1 below the minimum
    };
    struct ResultRow {
        QString name;
        ResultCell previous, latest;
        QString level, dynamics;
    };
    struct Trend {
        int parameter = 0;
        QString name;
        std::vector<double> values;   // the current values, oldest first
        QStringList times;
    };

    MonitorWindowLogic(Tdbform& db, TOptionData& options, MonitorMeasurer::StreamFactory streams,
                       MonitorRun::Clock clock = {}, QObject* parent = nullptr);
    ~MonitorWindowLogic() override;

    // Opening: the state and the statistics. True when channels were running when the
    // program last wrote its state: the window offers to resume them.
    bool open();
    QString resumeQuestion() const;   // source text with %1 for the number of channels
    int channelsToResume() const { return m_run->activeChannels(); }

    // --- buttons
    void start();
    void resume();
    void stop();
    bool startEnabled() const { return !m_run->running(); }
    bool stopEnabled() const { return m_run->running(); }
    bool paused() const { return !m_run->running(); }
    // "Back": the timer stops, the alert closes, log and state are written.
    void back();
    void setLevel() { m_run->setLevel(); }
    void eraseLast() { m_run->eraseLast(); }
    void eraseAll() { m_run->eraseAll(); }
    void resetAll() { m_run->resetAll(); }
    QString setLevelCaption() const;
    QString elapsedHours() const;    // "H: " and the hours between level and latest
    QString elapsedMinutes() const;  // "M: " and the minutes
    QString clockText() const;
    // The timer's second.
    void tick() { m_run->tick(); }

    // --- the channel grid: only channels with a patient are listed.
    std::vector<GridRow> gridRows() const;
    static QStringList gridHeadings();
    // A click on a listed row: its channel becomes current; in the "Status" column it is
    // switched on or off. Returns the message to show (empty: none).
    QString clickRow(int row, bool statusColumn);

    // --- the current channel's results
    std::vector<ResultRow> resultRows() const;
    std::array<QString, 4> timeRow() const;   // previous, latest, level, level to latest
    bool resultsShown() const;
    std::vector<Trend> trends() const;
    bool trendsShown() const;
    // Choosing another parameter for graph 0..2 (the measurement fields 0..19).
    void chooseGraph(int graph, int parameter);
    static QStringList graphChoices();

    // --- messages of the run
    const AlertNote& alert() const { return m_run->alert(); }
    QString alertInformation() const;   // the state's text and the filter's lines
    void closeAlert() { m_run->closeAlert(); }
    void measureNow() { m_run->measureNow(); }
    const InformationNote& information() const { return m_run->information(); }
    void closeInformation() { m_run->closeInformation(); }
    QString pressureText() const { return m_pressure; }

    // For the window's picture: with no channel bound, the patient on channel 1 and his
    // measurement as its latest value, in memory only.
    void preview(const QString& id, const QString& name, const TParm* last);

    MonitorRun& run() { return *m_run; }
    const MonitorRun& run() const { return *m_run; }

signals:
    void changed();

private:
    const TMMax& normativeSet(int channel) const;
    ResultCell judged(int channel, int parameter, double value) const;
    static QString valueText(int parameter, double value);

    Tdbform& m_db;
    TOptionData& m_opt;
    std::unique_ptr<MonitorMeasurer> m_measurer;
    std::unique_ptr<MonitorRun> m_run;
    QString m_pressure;
    mutable std::array<TMMax, MonitorRun::kChannels> m_sets;
    mutable std::array<QString, MonitorRun::kChannels> m_setNames;
};

} // namespace tv
