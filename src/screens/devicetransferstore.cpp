/*
 * Links the patient database with the device's memory in both directions. device_load_patients
 * turns the selected patients into the records and bounds that load_into_device sends, one patient
 * after another. In the other direction, DeviceTransferStore is the sink that a transfer fills: it
 * checks whether a measurement is already stored, creates patients under the device's ids, and
 * stores each measurement through the calibrated replay and the measurement storage, with the
 * patient's counters updated.
 */
#include "screens/devicetransferstore.h"

#include "core/optiondata.h"
#include "core/pediatricranges.h"
#include "core/tparm.h"
#include "core/tpatient.h"
#include "db/measurementstore.h"
#include "db/patientstore.h"
#include "db/tdbform.h"
#include "analysis/normativesetfile.h"
#include "analysis/parametertable.h"
#include "device/devicereplay.h"
#include "screens/reviewlogic.h"

#include <QDir>
#include <QSqlQuery>
#include <cmath>

namespace tv {

namespace {

// The normative set in use, as the device's bounds start from it.
TMMax device_normative_set(const TOptionData& options)
{
    // The chosen set is the .mnx file named in the settings under programFolder/system/minmax; the
    // "default" file in the same folder is passed as well.
    const QDir minmax(QDir(options.programFolder).filePath(QStringLiteral("system/minmax")));
    TMMax set;
    LoadNormativeSet(set, minmax.filePath(options.minmaxfile + QStringLiteral(".mnx")).toStdString(),
                     minmax.filePath(QStringLiteral("default")).toStdString());
    return set;
}

}

std::array<double, 6> device_norms(const TMMax& normativeSet, const TOptionData& options, const TPatient& patient)
{
    // A child is judged by the percentile limits for its age, sex and height, as the
    // protocol judges it.
    TMMax set = normativeSet;
    const PediatricChild child{patient.age, patient.b_date.isValid(), patient.male == 1 ? 1 : 0,
                               static_cast<double>(patient.height)};
    apply_pediatric_ranges(set, options, QDir(options.programFolder).filePath(QStringLiteral("system/minmax")).toStdString(),
                           options.minmaxfile.toStdString(), child);
    std::array<double, 6> norms{};
    int i = 0;
    // The array is filled in order: systolic min and max, diastolic min and max, pulse min and
    // max. A parameter with no row gives 0 for both bounds.
    for (int parameter : {kSBP, kDBP, kHR}) {
        const TMMaxRow* row = set.row(parameter);
        norms[static_cast<size_t>(i++)] = row ? row->Min : 0.0;
        norms[static_cast<size_t>(i++)] = row ? row->Max : 0.0;
    }
    return norms;
}

namespace {

DeviceLoadPatient device_load_patient(TPatient& p, const TMMax& set, const TOptionData& options, const QDate& today)
{
    // Ages are worked out first, because device_norms and ageKnown read them.
    age_on(p, today);
    DeviceLoadPatient lp;
    lp.record.id = p.id;
    lp.record.name = p.namp;
    lp.record.height = p.height;
    // The record carries the rounded weight, and lp.weight keeps the exact value.
    lp.record.weight = static_cast<int>(std::lround(p.weight));
    lp.record.sex = p.male == 1 ? 1 : 0;
    // 0 stands for no known birth date.
    lp.record.birthDay = p.b_date.isValid() ? static_cast<int>(day_number(p.b_date)) : 0;
    lp.record.alarm = {p.sad_low, p.sad_hi, p.dad_low, p.dad_hi, p.pulse_low, p.pulse_hi};
    lp.record.critical = {p.c_sad_low, p.c_sad_hi, p.c_dad_low, p.c_dad_hi, p.c_pulse_low, p.c_pulse_hi};
    lp.record.awp = p.armcode_s;
    lp.weight = p.weight;
    lp.norms = device_norms(set, options, p);
    lp.transfersToAdd = p.transfers_to_add;
    lp.ageKnown = p.age > 0 || p.age_months > 0;
    return lp;
}

}

std::vector<DeviceLoadPatient> device_load_patients(Tdbform& db, const TOptionData& options, const QStringList& ids,
                                                    const QDate& today, QString& problems)
{
    std::vector<DeviceLoadPatient> loads;
    std::vector<DeviceLoadCandidate> candidates;
    // The normative set is read once and shared by every patient.
    const TMMax set = device_normative_set(options);
    for (const QString& id : ids) {
        TPatient p;
        PatientProcessValues values;
        // Ids whose card cannot be loaded are skipped without a problem text.
        if (!load_patient_by_id(p, id, db, values, today))
            continue;
        DeviceLoadCandidate c;
        c.name = p.namp;
        c.awp = p.armcode_s;
        // The self-control start stays unset when the query fails or finds no row.
        if (db.run_sql(QStringLiteral("SELECT cdate FROM `adpatient` WHERE id=?"), true, {id})
            && db.query(WorkQuery::temp).next())
            c.selfControlStart = db.query(WorkQuery::temp).value(0).toDate();
        candidates.push_back(c);
        loads.push_back(device_load_patient(p, set, options, today));
    }
    problems = device_load_problems(candidates);
    return loads;
}

DeviceMemoryLink::Result load_into_device(DeviceMemoryLink& link, Tdbform& db,
                                          const std::vector<DeviceLoadPatient>& patients,
                                          const std::function<void(const DeviceLoadPatient&, DeviceMemoryLink::Result)>& each)
{
    DeviceMemoryLink::Result overall = DeviceMemoryLink::Result::Done;
    for (const DeviceLoadPatient& p : patients) {
        // Example: Done, Refused, Done gives Refused overall. A NoAnswer stops the loop there, and
        // the patients already loaded stay in the device.
        const DeviceMemoryLink::Result r = link.loadPatient(p);
        if (r == DeviceMemoryLink::Result::Done)
            // The device has the transfers now: none is left to add.
            std::ignore = db.run_sql(QStringLiteral("UPDATE `adpatient` SET transfers_to_add=0 WHERE id=?"), false,
                                     {p.record.id});
        if (each)
            each(p, r);
        if (r == DeviceMemoryLink::Result::Cancelled || r == DeviceMemoryLink::Result::NoAnswer)
            return r;
        if (r == DeviceMemoryLink::Result::Refused)
            overall = r;
    }
    return overall;
}

DeviceTransferStore::DeviceTransferStore(Tdbform& db, const TOptionData& options)
    : m_db(db)
    , m_options(options)
{
}

bool DeviceTransferStore::hasMeasurement(const QString& patientId, const QString& idM)
{
    return !read_measurement_row(m_db, patientId, idM).isEmpty();
}

// The alarm and critical arrays are read back in the order device_load_patient writes them:
// systolic low and high, diastolic, pulse.
bool DeviceTransferStore::insertPatient(const DevicePatientRecord& r, QString& problem)
{
    TPatient p;
    p.namp = r.name;
    p.weight = r.weight;
    p.height = r.height;
    p.armcode_s = r.awp;
    // Sex 1 becomes "M"; any other value leaves the field empty.
    p.sex = r.sex == 1 ? QStringLiteral("M") : QString();
    p.sad_low = r.alarm[0];
    p.sad_hi = r.alarm[1];
    p.dad_low = r.alarm[2];
    p.dad_hi = r.alarm[3];
    p.pulse_low = r.alarm[4];
    p.pulse_hi = r.alarm[5];
    p.c_sad_low = r.critical[0];
    p.c_sad_hi = r.critical[1];
    p.c_dad_low = r.critical[2];
    p.c_dad_hi = r.critical[3];
    p.c_pulse_low = r.critical[4];
    p.c_pulse_hi = r.critical[5];
    if (r.birthDay > 0)
        p.b_date = date_of_day_number(r.birthDay);
    if (!insert_patient_under(m_db, p, r.id)) {
        problem = QStringLiteral("see ") + m_db.error_log().path();
        return false;
    }
    return true;
}

bool DeviceTransferStore::storeMeasurement(const QString& patientId, const DeviceMeasurement& m, double scale,
                                           int32_t zeroOffset, QString& problem)
{
    const QDate today = QDate::currentDate();
    TPatient patient;
    PatientProcessValues values; // of this patient, for this measurement
    if (!load_patient_by_id(patient, patientId, m_db, values, today)) {
        problem = QStringLiteral("no patient ") + patientId;
        return false;
    }
    const std::vector<SamplePair> pairs = replay_device_readings(m.readings, scale, zeroOffset);
    // Fewer than two replayed pairs are refused as no measurement.
    if (pairs.size() < 2) {
        problem = QStringLiteral("%1 readings are no measurement").arg(m.readings.size());
        return false;
    }
    TParm parm;
    parm.store_dt = true;
    parm.d_m = day_number(m.time.date());
    parm.time = m.time.toString(QStringLiteral("hh:mm"));
    parm.lperiod = 100;
    parm.ratio = QStringLiteral("1");
    parm.timestart = day_number(m.time);
    parm.timeend = parm.timestart;
    parm.adc = m.readings;
    parm.dcnt = static_cast<int32_t>(m.readings.size());
    // dcnt is taken before the extra 0 is appended, so it counts only real readings.
    parm.adc.push_back(0); // readings 0..dcnt: the slot after the last is 0

    NewMeasurementContext nc;
    nc.patient = &patient;
    nc.scale.kp = scale;
    nc.scale.offset = zeroOffset;
    // When scale is 0, kamp is set to 0, so no division by zero occurs.
    nc.scale.kamp = scale != 0.0 ? std::abs(150.0 / scale) : 0.0;
    nc.scale.lperiod = 100;
    nc.steps = values.roundingSteps;
    nc.critical_react = m_options.critical_react;
    nc.central_awp = m_options.centralawp == 1;
    nc.dataFolder = m_options.programFolder;
    nc.id_m = m.id;
    int code = 0;
    // Control mark 128: the device asks for the signal only, without pressures.
    if (m.controlMark != 128)
        nc.analyse = [&patient, today, this, &code](TParm& p) {
            OscillogramAnalysis analysis;
            code = analyse_for_patient(p, patient, today, m_options, analysis, nullptr);
        };
    const StoreResult r = store_new_measurement(m_db, parm, pairs, nc);
    if (!r.stored) {
        problem = r.messages.join(QStringLiteral("; "));
        if (!r.pendingPath.isEmpty())
            problem += QStringLiteral(" (kept in ") + r.pendingPath + QLatin1Char(')');
        return false;
    }
    // Example: mark 0 adds only transferred+1, mark 5 adds control+1 as well, and mark 128 adds
    // only transferred+1.
    const QString control =
        m.controlMark != 0 && m.controlMark != 128 ? QStringLiteral(", control=control+1") : QString();
    // A failed counter update leaves a problem text but still returns true and calls onStored,
    // because the measurement itself is stored.
    if (!m_db.run_sql(QStringLiteral("UPDATE `adpatient` SET transferred=transferred+1") + control
                          + QStringLiteral(" WHERE id=?"),
                      false, {patientId}))
        problem = QStringLiteral("the patient's counters were not updated");
    if (onStored)
        onStored(patientId, r.id_m, m, code);
    return true;
}

}
