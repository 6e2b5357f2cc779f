#pragma once

#include "db/txfilter.h"
#include "monitor/monitorrun.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace tv {

class Tdbform;
struct TOptionData;

// The set-up window ("Monitoring mode setup") without its widgets: the ten channels' grid,
// the editors of the current channel and what they write, the patient selection with its
// search countdown, the alarm-filter choice with its preview, erasing a channel and the
// conditions list. It edits the run's channel records directly.
class MonitorSetupLogic : public QObject
{
    Q_OBJECT

public:
    struct FoundPatient {
        QString id, name, birthDate;
        int height = 0;
        double weight = 0;
    };

    MonitorSetupLogic(Tdbform& db, TOptionData& options, MonitorRun& run, QObject* parent = nullptr);

    // Showing: the conditions, normative sets and filter files; the current channel's row.
    void show();

    // --- the grid (ten rows)
    static QStringList gridHeadings();
    QStringList gridRow(int channel) const;
    void chooseRow(int channel);
    int current() const { return m_run.current(); }

    // --- editors of the current channel: the entries offered and the text shown
    static QStringList portEntries();
    static QStringList typeEntries();
    static QStringList intervalEntries();
    static QStringList stopEntries();
    static QStringList countEntries();
    // The typed or chosen text is written; one that cannot be read writes the fallback,
    // and the text the editor should show then is returned.
    QString setPort(const QString& text);
    void setType(int index);
    QString setInterval(const QString& text);
    QString setStopMode(const QString& text);
    QString setCount(const QString& text);
    void setConditions(const QString& text);
    void setNormativeSet(const QString& name);
    void setSeriesLength(int length);
    void setGraphCount(int count);
    void setResultsTable(bool shown);
    void setTrendDisplay(bool shown);
    void setDelayedAlert(bool on);
    // What the editors show for the current channel.
    QString portText() const;
    int typeIndex() const;
    QString intervalText() const;
    QString stopText() const;
    QString countText() const;
    QString conditionsText() const { return ch().conditions; }
    QString normativeSetName() const { return ch().normativeSet; }
    int seriesLength() const { return std::clamp(static_cast<int>(ch().seriesLength), 1, 3); }
    int graphCount() const { return std::clamp(static_cast<int>(ch().graphCount), 1, 3); }
    bool resultsTable() const { return ch().resultsTable == 1; }
    bool trendDisplay() const { return ch().trendDisplay == 1; }
    bool delayedAlert() const;
    QString alarmFilterPath() const { return ch().alarmFilter; }

    // --- the log: what the run wrote; "Clear log" empties it and its file.
    QString logText() const { return m_run.log().join(QLatin1Char('\n')); }
    void clearLog() { m_run.clearLog(); }

    // --- lists
    const QStringList& conditionsList() const { return m_conditions; }
    // Enter: the text joins the list unless an equal entry is there; Delete: the entry
    // goes. The list is saved to system/cbcond after each.
    void enterCondition(const QString& text);
    void deleteCondition(int index);
    const QStringList& normativeSets() const { return m_sets; }
    const QStringList& filterFiles() const { return m_filters; }

    // --- patient selection
    void openPatientPanel();
    void searchTextChanged(const QString& text);
    int countdown() const { return m_countdown; }
    const std::vector<FoundPatient>& found() const { return m_found; }
    // "Select": the found row becomes the channel's patient (the anonymous "0" and an empty
    // id are refused). False when nothing was chosen.
    bool selectPatient(int row);
    void closePatientPanel();
    bool patientPanelShown() const { return m_patientPanel; }

    // --- alarm filter
    // The preview of a filter file's measurement rows: connector, field, operator, value.
    QList<QStringList> previewFilter(const QString& fileName) const;
    void selectFilter(const QString& fileName);
    void cancelAlarm();
    static QString filterShownName(const QString& path);

    // --- erasing a channel: the first answer erases the record, the second the files.
    void eraseChannel(int channel, bool deleteGraphData);

    // "Back": state and settings written.
    void back();
    std::function<void()> saveSettings;

signals:
    void changed();

private:
    void runSearch();
    MonitorChannel& ch();
    const MonitorChannel& ch() const;

    Tdbform& m_db;
    TOptionData& m_opt;
    MonitorRun& m_run;
    QStringList m_conditions, m_sets, m_filters;
    bool m_patientPanel = false;
    QString m_search;
    int m_countdown = 0;
    QTimer m_countdownTimer;
    std::vector<FoundPatient> m_found;
};

} // namespace tv
