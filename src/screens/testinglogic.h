#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace tv {

class MeasurementSession;
struct TOptionData;

// The testing-mode window `Ttestingform`, "Режим тестирования": a live connection in the
// testing mode with manual compressor and valve, a control point, automatic compression
// cycles with the persistent counter of "test.ini", the fill-time and leak tests and the
// raw channel values. It drives the measurement session it is given; every wait is a timer.
class TestingLogic : public QObject
{
    Q_OBJECT

public:
    struct Context
    {
        QString dataFolder;  // "test.ini" lives here
        // Milliseconds on the clock the tests read; the wall clock by default.
        std::function<qint64()> clockMs;
        int secondMs = 1000;
        std::function<void()> saveSettings;
        // Presses Start of the measurement window.
        std::function<void()> pressStart;
    };

    static const QList<int>& stopAtChoices();   // `fromcb`
    static const QList<int>& inflateToChoices(); // `tocb`
    static const QList<int>& holdChoices();      // `intcb`, seconds

    TestingLogic(MeasurementSession& session, TOptionData& options, Context context, QObject* parent = nullptr);

    // The window is shown: the counter from "test.ini", the point field from p12.
    void open();
    void begin();                              // "Начать"
    void compressorOn();                       // "Старт &W"
    void compressorOff();                      // "Стоп &S"
    void valveOpen();                          // "Открыть &A"
    void valveClose();                         // "Закрыть &D"
    void setPointValue(const QString& text);   // "Задать значение точки"
    void control(const QString& pointText);    // "Контроль"
    // The autocycle box ticked with list indices (-1: nothing chosen); false clears the box.
    bool startCycles(int stopAtIndex, int inflateToIndex, int holdIndex, const QString& repetitions);
    void stopCycles();
    void resetCounter();                       // "Сброс" beside the counter
    void fillTest();                           // "Набор 300 мм"
    void leakTest();                           // "Герметичность"
    void leave();                              // "Вернуться"
    void setValuesOff(bool off) { m_valuesOff = off; }
    void setInterval(int ms);

    // One live sample's pressure (the session's samples arrive here).
    void onSample(int pressure);
    // The one-second timer of the tests, and the end of a hold.
    void onSecond();
    void onHoldEnded();

    QString startCaption() const;
    QString pointField() const { return m_pointField; }
    QString controlResult() const { return m_controlResult; }
    int pressure() const { return m_pressure; }
    int counterShown() const { return m_counterShown; }
    int doneTotal() const { return m_doneTotal; }
    bool cyclesRunning() const { return m_cycles; }
    bool holdRunning() const { return m_hold.isActive(); }
    int cycleNumber() const { return m_cycle; }
    QString producedText() const { return m_produced; }
    QString statusLine() const { return m_status; }
    int timerCount() const { return m_seconds; }
    QString resultText() const { return m_result; }
    bool resetEnabled() const { return !m_cycles; }
    bool testRunning() const { return m_testRunning; }
    // "КД" and "КС": the words of the last classic packet shifted right by 4, in hexadecimal
    // and as values; empty with "Откл. значения" ticked or no classic packet.
    QString pressureWordText() const;
    QString signalWordText() const;

    // The testing mode's "Итог:" of a fill time: the seconds of its "hh:mm:ss" text.
    static QString fill_time_text(qint64 elapsedMs);
    // "Прошло ..., N с/изм, N изм/ч, ост. Nд hh:mm:ss".
    static QString cycle_status(qint64 elapsedSeconds, int cycle, int repetitions);

signals:
    void changed();
    // "Вернуться": close the window and press Back of the measurement window.
    void leaveRequested();

private:
    enum class Test { None, Fill, Leak };
    void command(uint16_t classicWord, const QByteArray& calibratedBytes);
    bool classic() const;
    qint64 now() const;
    int readDoneTotal() const;
    void writeDoneTotal(int value) const;
    void endTest(const QString& result);

    MeasurementSession& m_session;
    TOptionData& m_options;
    Context m_context;
    QTimer m_display;
    QTimer m_second;
    QTimer m_hold;

    bool m_testRunning = false;
    int m_pressure = 0;
    bool m_pressureSeen = false;
    QString m_pointField;
    QString m_controlResult;
    bool m_valuesOff = true;

    int m_doneTotal = 0;    // as read when the window opened
    int m_counterShown = 0;
    bool m_cycles = false;
    int m_cycle = 0;
    int m_repetitions = 0;
    int m_stopAt = 0;
    int m_inflateTo = 0;
    int m_holdSeconds = 0;
    qint64 m_cyclesStart = 0;
    QString m_produced;
    QString m_status;

    Test m_test = Test::None;
    int m_seconds = 0;
    int m_testSamples = 0;
    qint64 m_testStart = 0;
    qint64 m_testEnd = -1;
    int m_leakStart = 0;
    QString m_result;
};

} // namespace tv
