#pragma once

#include "device/measurementsession.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

namespace tv {

class ByteStream;
class RepeatInterval;
struct TOptionData;

// The measurement window ("TAVRIN Measurement") without its widgets: the controls' state and
// rules over one MeasurementSession — Start, Stop, Back, the stopwatch, the stop-pressure and
// conditions lists, the compression rate, the hidden service keys, the advisory highlights
// and what the caller is told at the end. Time is read from an injected clock so that the
// 20 s, 60 s and 120 s rules can be checked without waiting.
class MeasureWindowLogic : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    struct Context {
        int ageYears = -1;              // whole years; 0 or unknown gives the infant entries
        bool patientSelected = false;   // the conditions list is editable only then
        QString conditions;             // the patient's current conditions text
        bool monitoring = false;
        Clock clock;                    // empty: the wall clock
        // Saves the settings at once (the automatic-regulation box, the end of a measurement).
        std::function<void()> saveSettings;
    };

    // The hidden service keys, pressed with Ctrl+Shift.
    enum class ServiceKey { X, Z, C, T, F, V, I };

    static constexpr int kHighlights = 5;

    MeasureWindowLogic(ByteStream* stream, TOptionData& options, RepeatInterval& repeat, Context context,
                       QObject* parent = nullptr);
    ~MeasureWindowLogic() override;

    // The settings and the context the window was opened with (the testing window saves
    // the control point through them).
    TOptionData& options() { return m_opt; }
    const Context& context() const { return m_ctx; }

    // Opens the link at once. False when the port could not be opened: the result code is
    // then set and the caller shows its message without showing the window.
    bool open();

    // --- buttons
    bool startEnabled() const;
    bool stopEnabled() const;
    bool backEnabled() const;
    bool start();
    void stop();
    void back();
    // Closing the window: as Back before the first sample, as Stop afterwards.
    void close();
    // "Reset timer": the stopwatch counts again from now.
    void resetTimer();
    int elapsedSeconds() const;
    QString elapsedText() const;   // three digits

    // --- stop pressure
    const QStringList& stopPressureList() const { return m_stopList; }
    int stopPressureIndex() const;
    void chooseStopPressure(int index);

    // --- conditions (system/cbcond)
    const QStringList& conditionsList() const { return m_conditions; }
    QString conditions() const { return m_conditionsText; }
    bool conditionsEditable() const { return m_ctx.patientSelected; }
    void setConditionsText(const QString& text);
    // Enter: the typed text joins the list unless it is there; the list is saved.
    void enterConditions();
    // Delete while the list is dropped down: the entry leaves the list; the list is saved.
    void deleteCondition(int index);

    // --- compression rate and its regulation
    int rate() const;
    int maximumRate() const { return m_settings.maximumRate; }
    double sliderFraction() const;   // rate / maximum rate, where the slider stands
    // The slider released at `position` of a scale `width` wide, or a click on the scale.
    void moveRate(double position, double width);
    bool autoRegulation() const { return m_settings.autoRegulation; }
    void setAutoRegulation(bool on);

    // --- hidden service keys
    void serviceKey(ServiceKey key);
    bool noFiltering() const { return m_settings.noFiltering; }
    bool replayControlsShown() const { return m_replayControls; }
    bool statusMark() const { return m_statusMark; }
    bool sampleRateShown() const { return m_sampleRateShown; }
    bool pressureBarShown() const { return m_pressureBar; }
    bool speedShown() const { return m_speedShown; }

    // --- advisory highlights 1..5: which are lit now, and which of those show in this half
    // of the blink. Called by the window's one-second timer (tick) and read after it.
    void tick();
    std::array<bool, kHighlights> highlightsLit() const { return m_lit; }
    std::array<bool, kHighlights> highlightsShown() const;
    static QString highlightText(int number);

    // --- what the link told
    int firstByte() const { return m_firstByte; }  // -1 before the first byte
    bool v9Mark() const { return m_v9; }           // the calibrated protocol was detected
    int pressure() const { return m_pressure; }    // mmHg, from the third sample on
    double gain() const;
    int sampleRate() const { return m_sampleRate; }
    double compressionSpeed() const { return m_speed; }
    bool isRunning() const;
    bool isFinished() const;

    // --- the end
    int result() const;
    bool cuffFault() const;
    const LiveMeasurement& output() const;
    MeasurementSession& session() { return *m_session; }
    // The message the caller shows for a result code, or empty when nothing is shown:
    // 10 nothing; a cuff fault "Check cuff connection" (whatever the code); 0 nothing; 12
    // "Short measurement" (nothing while monitoring); the link codes their text.
    static QString resultMessage(int result, bool cuffFault, bool monitoring = false);
    // Code 0 is a measurement to store, unless the cuff never inflated.
    static bool isMeasurement(int result, bool cuffFault);

signals:
    // Something shown changed (buttons, marks, texts).
    void changed();
    // A new sample for the trace: pressure (mmHg) and oscillation of sample n.
    void sample(int n, int pressure, int oscillation);
    void testingRequested();
    void finished(int result);

private:
    QDateTime now() const;
    void loadConditions();
    void saveConditions() const;
    void onFinished(int result);

    TOptionData& m_opt;
    RepeatInterval& m_repeat;
    Context m_ctx;
    MeasurementSettings m_settings;
    std::unique_ptr<MeasurementSession> m_session;

    QStringList m_stopList;
    QStringList m_conditions;
    QString m_conditionsText;
    QString m_conditionsFile;

    QDateTime m_stopwatch;        // where the elapsed time counts from; invalid before Start
    QDateTime m_highlightsSince;  // when highlights 1..4 were lit
    std::array<bool, kHighlights> m_lit{};
    bool m_blinkPhase = false;

    bool m_replayControls = false;
    bool m_statusMark = false;
    bool m_sampleRateShown = false;
    bool m_pressureBar = false;
    bool m_speedShown = false;

    int m_firstByte = -1;
    bool m_v9 = false;
    int m_pressure = 0;
    int m_sampleRate = 0;
    double m_speed = 0.0;
};

} // namespace tv
