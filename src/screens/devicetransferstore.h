#pragma once

#include "device/memorytransfer.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace tv {

struct TMMax;
class Tdbform;
struct TOptionData;
struct TPatient;

// The six bounds "To device" sends for `patient` (systolic, diastolic, pulse; low and high):
// those of `normativeSet`, with a child's systolic and diastolic ranges replaced by its
// percentile limits where the settings ask for it. `patient` has its age worked out.
std::array<double, 6> device_norms(const TMMax& normativeSet, const TOptionData& options, const TPatient& patient);

// What "Write to PC" stores, for the device panel and `tavrin-admin device-import` alike:
// new patients under the device's ids, and each measurement whole through the measurement
// storage, replayed through the calibrated processing and analysed (not with control mark
// 128), with the patient's transfer and control counters.
// The patients `ids` as "To device" loads them: their cards, the bounds of the normative set
// in use, the transfers still to add. `problems` gets what stops loading (no AWP code, no
// self-control period), empty when all may be loaded.
std::vector<DeviceLoadPatient> device_load_patients(Tdbform& db, const TOptionData& options, const QStringList& ids,
                                                    const QDate& today, QString& problems);

// Loads `patients` into the device one after the other; each one the device accepts has no
// transfers left to add. `each` hears every answer. Stops at Back (Cancelled) or when the
// device falls silent (NoAnswer); Done or Refused (some patient was not accepted) otherwise.
DeviceMemoryLink::Result load_into_device(DeviceMemoryLink& link, Tdbform& db,
                                          const std::vector<DeviceLoadPatient>& patients,
                                          const std::function<void(const DeviceLoadPatient&, DeviceMemoryLink::Result)>& each);

class DeviceTransferStore : public DeviceMeasurementSink {
public:
    DeviceTransferStore(Tdbform& db, const TOptionData& options);

    // Called after each stored measurement with its key and the analysis result code
    // (0 when the analysis was left out).
    std::function<void(const QString& patientId, const QString& idM, const DeviceMeasurement& m, int analysisCode)>
        onStored;

    bool hasMeasurement(const QString& patientId, const QString& idM) override;
    bool insertPatient(const DevicePatientRecord& record, QString& problem) override;
    bool storeMeasurement(const QString& patientId, const DeviceMeasurement& m, double scale, int32_t zeroOffset,
                          QString& problem) override;

private:
    Tdbform& m_db;
    const TOptionData& m_options;
};

}
