#pragma once
// The device's own memory over the 16-byte block commands: the presence check, the clock
// and data-server parameters, the directory of stored patients, loading a patient into the
// device, reading a stored measurement (normal or fast transfer), deleting and erasing.
// Every wait is a nested event loop with a time-out, so replies and the Back button keep
// arriving; the cancel mark ends any wait.

#include "device/bytestream.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tv {

// What the device's memory can hold; a device that reports more is refused.
inline constexpr int kDeviceMaxPatients = 100;
inline constexpr int kDeviceMaxReadings = 10001;

struct DeviceDirectoryEntry {
    QString id;
    int measurements = 0;
    bool isNew = false;  // not in the patient table
    QString name;        // from the database for known patients, from the device for new ones
};

// A patient as the device keeps it (read with 0x08, loaded with 0x01).
struct DevicePatientRecord {
    QString id;
    QString name;
    int height = 0;
    int weight = 0;
    int sex = 0;       // 1 male
    int birthDay = 0;  // days since 30.12.1899, 0 unknown
    // sad_low, sad_hi, dad_low, dad_hi, pulse_low, pulse_hi
    std::array<int, 6> alarm{};
    std::array<int, 6> critical{};
    QString awp;
};

// What "To device" sends besides the record: the six bounds of the patient's normative set
// (systolic, diastolic, pulse; low and high) and the transfers still to add.
struct DeviceLoadPatient {
    DevicePatientRecord record;
    double weight = 0.0;
    std::array<double, 6> norms{};
    int transfersToAdd = 0;
    // False when the patient is too young for whole years or months: the birth date is sent as 0.
    bool ageKnown = true;
};

struct DeviceMeasurement {
    int readingCount = 0;  // n of the header
    int controlMark = 0;
    QDateTime time;
    int rate = 0;          // compression rate
    QString id;            // 30 characters at most
    std::vector<int32_t> readings;  // the kept readings
};

// A patient selected for "To device", as far as the checks before loading need it.
struct DeviceLoadCandidate {
    QString name;
    QString awp;
    QDate selfControlStart;  // invalid: never set
};

// What stops loading: the patients without an AWP code (a code comparing at most "0") and
// those whose self-control period starts before 2011, each list under its heading. Empty
// when every patient may be loaded.
QString device_load_problems(const std::vector<DeviceLoadCandidate>& patients);

// The device's texts: every byte below 32 becomes a blank; a name is also cut at its first
// control byte. Both are trimmed.
QString device_text(const QByteArray& bytes, bool cutAtControl);

// The seven 0x01 frames of one patient.
QList<QByteArray> patient_load_frames(const DeviceLoadPatient& p);
// The six 0x0B frames of the data-server parameters.
QList<QByteArray> server_parameter_frames(int port, const QString& host, const QString& apn);

class DeviceMemoryLink : public QObject
{
    Q_OBJECT

public:
    enum class Result { Done, Cancelled, NoAnswer, Refused };

    // The stream is opened by the caller (or by presenceCheck); portType is the settings
    // key devtype (2: the slower Bluetooth timing).
    explicit DeviceMemoryLink(ByteStream* stream, int portType = 2, QObject* parent = nullptr);

    // Silence after which the device counts as gone (the cable was pulled). The device's
    // own waits have no limit; a pulled cable must not hang the program.
    void setSilenceLimitMs(int ms) { m_silenceLimitMs = ms; }
    // A normal-transfer block with no answer after this long is sent again.
    void setResendMs(int ms) { m_resendMs = ms; }
    // Multiplies the fixed pauses between commands (tests run them shorter).
    void setPauseScale(double s) { m_pauseScale = s; }

    // The Back button: every running wait ends and its operation is abandoned.
    void cancel();

    bool presenceCheck();
    void setClock(const QDateTime& now);
    void writeServerParameters(int port, const QString& host, const QString& apn, bool fromButton);

    // Calibration, size and entries; unknown patients are read whole through `records`.
    // `isKnown` tells whether a patient id is in the patient table (and gives its name).
    Result readDirectory(std::vector<DeviceDirectoryEntry>& entries, std::vector<DevicePatientRecord>& records,
                         const std::function<bool(const QString& id, QString& name)>& isKnown);
    double scale() const { return m_scale; }
    int32_t zeroOffset() const { return m_zeroOffset; }

    // Seven frames and the answer; Refused when the device did not accept the patient.
    Result loadPatient(const DeviceLoadPatient& p);

    // Header and id of measurement m of patient p; `skip` decides from the id whether the
    // readings are wanted (false keeps `out.readings` empty).
    Result readMeasurement(int p, int m, bool fast, DeviceMeasurement& out,
                           const std::function<bool(const QString& id)>& skip);

    void deletePatients(std::vector<int> positions);
    void deleteMeasurements(std::vector<int> positions);
    void eraseMemory();
    void pressKey(int key);
    // 16 zero bytes twice: the device leaves its transfer mode.
    void endOfWork();

    QString problem() const { return m_problem; }
    QStringList serviceLog() const { return m_log; }
    int replyCount() const { return static_cast<int>(m_replies.size()); }

signals:
    void logLine(const QString& line);
    // Readings of the running measurement so far, of `total`.
    void readingsProgress(int arrived, int total);

private:
    enum class Wait { Done, Cancelled, TimedOut };

    void onBytes(const QByteArray& bytes);
    void send(const QByteArray& frame);
    void resetReplies();
    Result request(uint8_t code, const QByteArray& parameters, QByteArray& reply);
    Wait waitUntil(const std::function<bool()>& done, int limitMs);
    Wait pause(int ms);
    void log(const QString& text);
    Result fail(Wait w, const QString& what);

    ByteStream* m_stream;
    int m_portType;
    int m_silenceLimitMs = 5000;
    int m_resendMs = 1000;
    double m_pauseScale = 1.0;
    bool m_cancel = false;
    bool m_singleByte = false;
    QByteArray m_input;
    QList<QByteArray> m_replies;
    QByteArray m_bytes;  // single-byte mode
    double m_scale = 0.0;
    int32_t m_zeroOffset = 0;
    int m_logNumber = 0;
    QStringList m_log;
    QString m_problem;
};

// "Write to PC" for the ticked patients, storing through the caller's sink.
class DeviceMeasurementSink
{
public:
    virtual ~DeviceMeasurementSink() = default;
    virtual bool hasMeasurement(const QString& patientId, const QString& idM) = 0;
    virtual bool insertPatient(const DevicePatientRecord& record, QString& problem) = 0;
    // Stores one whole measurement (all of it or nothing).
    virtual bool storeMeasurement(const QString& patientId, const DeviceMeasurement& m, double scale,
                                  int32_t zeroOffset, QString& problem) = 0;
};

struct DeviceTransferSummary {
    int stored = 0;
    int skipped = 0;    // already in the database
    int refused = 0;    // too long, or the store refused it
    int patientsInserted = 0;
    bool cancelled = false;
    bool linkLost = false;
    QStringList problems;
};

// `positions` are 1-based directory positions of the ticked patients; `records` holds the
// device records of the new ones (as readDirectory gives them). `starting` hears of each
// measurement (position, number) before it is read.
DeviceTransferSummary write_to_pc(DeviceMemoryLink& link, const std::vector<DeviceDirectoryEntry>& entries,
                                  const std::vector<DevicePatientRecord>& records, const std::vector<int>& positions,
                                  bool fast, DeviceMeasurementSink& sink,
                                  const std::function<void(int position, int measurement)>& starting = {});

}  // namespace tv
