#pragma once

#include "device/memorytransfer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tv {

class SerialPortStream;
class Tdbform;
struct Selections;
struct TOptionData;

// The main window's device panel: the device's memory over the device-memory port. "Device"
// opens it (clock and data-server parameters written), "To PC" and "Operations with device"
// list the device's patients, "Write to PC" stores their measurements, "To device" loads the
// patients selected on the workstation, Back leaves a running operation, the list or the
// panel. The console strip's keys drive the device's own menu. Every wait keeps the event
// loop turning, so Back and the replies arrive during any of them.
class DevicePanelLogic : public QObject {
    Q_OBJECT
public:
    enum class List { none, toPc, operations };

    // What the progress panel shows during "Write to PC".
    struct Progress {
        bool shown = false;
        int patient = 0, patients = 0;         // the ticked patient in work, of all ticked
        int measurement = 0, measurements = 0; // the measurement in work, of all ticked patients'
        int readings = 0, readingsTotal = 0;   // of the measurement in work
        int secondsLeft = -1;                  // -1 until the first readings give a pace
    };

    DevicePanelLogic(Tdbform& db, TOptionData& options, Selections& selections, QObject* parent = nullptr);
    ~DevicePanelLogic() override;

    // Shorter fixed pauses and a shorter silence limit (tests).
    void setPauseScale(double scale);
    void setSilenceLimitMs(int ms);

    bool panelShown() const { return m_panelShown; }
    bool busy() const { return m_busy; }
    bool portOpen() const;
    List list() const { return m_list; }

    // "Device": opens the port, writes the clock and the data-server parameters, shows the
    // panel. False (with the message raised) when the device does not answer.
    bool open();
    // Reads the directory into the list of "To PC" or of "Operations with device".
    bool showToPc();
    bool showOperations();

    const std::vector<DeviceDirectoryEntry>& entries() const { return m_entries; }
    // "name, N изм." per device patient, in directory order.
    QStringList listTexts() const;
    void setTicked(int row, bool ticked);
    bool ticked(int row) const;

    // "Write to PC" for the ticked patients; `fast` is the box "Fast transfer".
    bool writeToPc(bool fast);
    const DeviceTransferSummary& lastTransfer() const { return m_lastTransfer; }
    // "To device" for the patients selected on the workstation.
    bool toDevice();
    bool deletePatients();
    bool deleteMeasurements();
    bool eraseMemory();
    bool synchronize();
    bool setServerParameters();
    // Back: ends a running operation; otherwise closes the list, or else the panel (end
    // frames, port closed).
    void back();

    // The console strip: "Open port" and the device's menu keys (1 "<<", 2 ">>", 3 "Yes", 4 "Exit").
    bool openPort();
    void pressKey(int key);

    const Progress& progress() const { return m_progress; }
    QStringList serviceLog() const;
    int replyCount() const;

    // Seconds still needed at the pace so far: the readings left of the measurement in work
    // and, for each measurement still to come, as many as the measurements so far had on
    // average. -1 while nothing has arrived to give a pace.
    static int seconds_left(qint64 elapsedMs, int readingsDone, int readingsLeftNow, int measurementsToCome,
                            double readingsPerMeasurement);

signals:
    void changed();
    void messageRaised(const QString& text);
    // The patient table changed (patients or measurements stored, transfers reset).
    void patientsChanged();

private:
    bool ensureLink();
    bool present();
    // The ticked entries of the device's list removed by `remove`, then the list read again.
    bool deleteTicked(const std::function<void(const std::vector<int>&)>& remove);
    bool readDirectory(List into);
    std::vector<int> tickedPositions(const QString& noneMessage);
    void tell(const QString& text);
    void onReadings(int arrived, int total);

    Tdbform& m_db;
    TOptionData& m_opt;
    Selections& m_selections;
    std::unique_ptr<SerialPortStream> m_stream;
    std::unique_ptr<DeviceMemoryLink> m_link;
    double m_pauseScale = 1.0;
    int m_silenceLimitMs = 5000;
    bool m_panelShown = false;
    bool m_busy = false;
    List m_list = List::none;
    std::vector<DeviceDirectoryEntry> m_entries;
    std::vector<DevicePatientRecord> m_records;
    std::vector<bool> m_ticked;
    DeviceTransferSummary m_lastTransfer;
    Progress m_progress;
    QElapsedTimer m_transferClock;
    int m_readingsBefore = 0;   // readings of the measurements finished in this transfer
    int m_measurementsRead = 0; // of them, those whose readings were read
};

}
