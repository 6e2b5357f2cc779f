/*
 * Holds the simulated device's patient memory and fills it in three ways: preload invents patients
 * and measurements, load reads a JSON file, and record produces one measurement's readings by
 * running SignalGenerator with the memory's sensor calibration. save writes the same JSON layout
 * that load reads, always with explicit readings, so a saved memory reloads without being
 * regenerated. Text fields are kept as windows-1251 bytes and dates as day counts from DayZero,
 * converted at the JSON boundary by toDeviceText, fromDeviceText, dayNumber and fromDayNumber.
 */
#include "devsim/devicememory.h"

#include "devsim/rng.h"
#include "devsim/signalgenerator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>

namespace tv::devsim {

namespace {

const QDate DayZero(1899, 12, 30);

// Reads up to six integers, each clamped to 0..255; a non-array value keeps the whole fallback, a
// short array keeps the fallback for the entries it lacks, and a non-number entry keeps its own
// fallback.
std::array<int, 6> readSix(const QJsonValue& v, const std::array<int, 6>& fallback)
{
    if (!v.isArray())
        return fallback;
    std::array<int, 6> out = fallback;
    const QJsonArray a = v.toArray();
    for (int i = 0; i < 6 && i < a.size(); ++i)
        out[i] = std::clamp(a[i].toInt(out[i]), 0, 255);
    return out;
}

QJsonArray writeSix(const std::array<int, 6>& v)
{
    QJsonArray a;
    for (int x : v)
        a.append(x);
    return a;
}

} // namespace

int DeviceMemory::dayNumber(const QDate& date)
{
    // An invalid or null date maps to 0 and fromDayNumber maps 0 or less back to a null date, so
    // "no date" survives a round trip; day 1 is the day after DayZero.
    return date.isValid() ? static_cast<int>(DayZero.daysTo(date)) : 0;
}

QDate DeviceMemory::fromDayNumber(int day)
{
    return day > 0 ? DayZero.addDays(day) : QDate();
}

QByteArray DeviceMemory::toDeviceText(const QString& text, int maxLength)
{
    QStringEncoder encoder("windows-1251");
    // Falls back to Latin-1 when the codec is unavailable. The cut is by bytes, and both encodings
    // use one byte per character, so no character is split.
    QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
    return trimmed(bytes.left(maxLength));
}

QString DeviceMemory::fromDeviceText(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

QByteArray DeviceMemory::trimmed(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    // Strips trailing spaces and NUL bytes only; leading ones stay.
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0'))
        --end;
    return bytes.left(end);
}

QByteArray DeviceMemory::makeMeasurementId(std::uint64_t seed, const QDateTime& time)
{
    static const QString alphabet = QStringLiteral(
        "ABCDEFGHIJKL1234567890MNOPQRSTYVWXZabcdefghijklmnopqrstyvwxz1234567890");
    Rng rng(seed);
    QString id;
    for (int i = 0; i < 11; ++i)
        id += alphabet[static_cast<int>(rng.uniform() * 71) % alphabet.size()];
    // Whole days since DayZero plus the fraction of the day elapsed, so 6:00 adds 0.25.
    const double day = DayZero.daysTo(time.date()) + time.time().msecsSinceStartOfDay() / 86400000.0;
    QString number = QString::number(day, 'f', 13);
    number.replace(QLatin1Char('.'), QLatin1Char('z'));
    // With '.' replaced by 'z' and thirteen decimals, a five-digit day count gives 19 characters,
    // so 11 + 19 fills exactly the 30 kept.
    return (id + number).left(30).toLatin1();
}

StoredMeasurement DeviceMemory::record(const Scenario& scenario, int sbp, int dbp, int hr, int rate,
                                       std::uint64_t seed) const
{
    SensorCalibration sensor;
    // scale100 holds the sensor scale in hundredths: 100 gives a factor of 1.0.
    sensor.scale = scale100 / 100.0;
    sensor.zeroOffset = zeroOffset;
    SignalGenerator gen(scenario, sbp, dbp, hr, sensor, seed);
    // Valve closed and pump at its fastest byte 0, adding pressure only after 0.6 s of spin-up.
    gen.cuff().setValve(0);
    gen.cuff().delayPump(0.6);
    gen.cuff().setPumpRate(0);

    StoredMeasurement m;
    m.rate = rate;
    m.trueSbp = sbp;
    m.trueDbp = dbp;
    m.trueHr = hr;
    // Like the live measurement, the record ends where the device stops pumping; the
    // release is not stored. The pump runs at its fastest up to 14 mmHg.
    const double top = std::min(sbp + 45.0, 295.0);
    bool controlled = false;
    while (static_cast<int>(m.readings.size()) < MaxReadings) {
        const Sample s = gen.next();
        m.readings.push_back(s.reading);
        if (!controlled && s.cuffPressure >= 14.0) {
            controlled = true;
            // The stored rate becomes a pump rate byte by 50 - rate, clamped to 0..254 so the pump
            // is never switched off (0xFF): rate 30 gives byte 20.
            gen.cuff().setPumpRate(static_cast<std::uint8_t>(std::clamp(50 - rate, 0, 254)));
        }
        // Recording stops at top, at 7200 readings or at MaxReadings, whichever comes first; with
        // sbp 120, top is 165 mmHg, and top never exceeds 295.
        if (s.cuffPressure >= top || m.readings.size() >= 7200)
            break;
    }
    return m;
}

void DeviceMemory::preload(int patientCount, int measurementCount, const Scenario& scenario, std::uint64_t seed)
{
    static const char* const names[] = {"Ivanova Anna",   "Petrov Pavel",   "Sidorova Olga",  "Karlsson Erik",
                                        "Novak Jana",     "Kuznetsov Ilya", "Lindqvist Maja", "Horvath Peter"};
    Rng rng(seed ^ 0x5eed);
    const QDateTime base(QDate(2026, 11, 2), QTime(8, 0));
    // Adds no more than the free places up to MaxPatients; a negative count adds none.
    patientCount = std::clamp(patientCount, 0, MaxPatients - static_cast<int>(patients.size()));
    for (int p = 0; p < patientCount; ++p) {
        DevicePatient patient;
        const int number = static_cast<int>(patients.size()) + 1;
        patient.id = QStringLiteral("DEV%1").arg(number, 3, 10, QLatin1Char('0')).toLatin1();
        // Names cycle through the eight entries, and from the ninth patient on the number is
        // appended to keep them apart.
        patient.name = QByteArray(names[(number - 1) % 8]);
        if (number > 8)
            patient.name += " " + QByteArray::number(number);
        // Odd patient numbers get 2, even ones 1.
        patient.sex = (number % 2) ? 2 : 1;
        patient.height = 155 + static_cast<int>(rng.uniform(0, 35));
        patient.weight = 50 + static_cast<int>(rng.uniform(0, 45));
        patient.birthDayNumber = dayNumber(QDate(1940 + static_cast<int>(rng.uniform(0, 60)), 1 + number % 12, 1 + number % 28));
        patient.awp = "1001";
        // Systolic and diastolic pressure move together, as they do between patients.
        const double shift = rng.normal(0, 8);
        const int sbp = scenario.sbp + static_cast<int>(std::lround(shift));
        const int dbp = scenario.dbp + static_cast<int>(std::lround(0.6 * shift + rng.normal(0, 2)));
        const int hr = scenario.hr + static_cast<int>(std::lround(rng.normal(0, 5)));
        for (int m = 0; m < measurementCount; ++m) {
            // Each measurement's seed depends only on seed, patient number and index, not on the
            // draws from rng.
            const std::uint64_t mseed = seed * 1000003ULL + static_cast<std::uint64_t>(number) * 1009ULL + m;
            // Per-measurement variation; diastolic moves by half the systolic delta with integer
            // division, so a delta of 3 gives 1.
            const int delta = static_cast<int>(std::lround(rng.normal(0, 3)));
            StoredMeasurement sm = record(scenario, sbp + delta, dbp + delta / 2, hr, 30, mseed);
            // Patient number n's measurements fall on day n after base, three hours apart.
            sm.time = base.addDays(number).addSecs(3600LL * 3 * m);
            sm.id = makeMeasurementId(mseed, sm.time);
            patient.measurements.push_back(std::move(sm));
        }
        patients.push_back(std::move(patient));
    }
}

bool DeviceMemory::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // On either failure the current memory is left as it was; calibration and patients change only
    // once the file has parsed as a JSON object.
    if (doc.isNull() || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, pe.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonObject cal = root.value(QStringLiteral("calibration")).toObject();
    // Missing calibration keys keep the values already held.
    scale100 = cal.value(QStringLiteral("scale100")).toInt(scale100);
    zeroOffset = cal.value(QStringLiteral("zeroOffset")).toInt(zeroOffset);

    patients.clear();
    const QJsonArray list = root.value(QStringLiteral("patients")).toArray();
    Scenario plain;
    for (const QJsonValue& pv : list) {
        // Patients beyond MaxPatients are ignored.
        if (static_cast<int>(patients.size()) >= MaxPatients)
            break;
        const QJsonObject o = pv.toObject();
        DevicePatient p;
        p.id = toDeviceText(o.value(QStringLiteral("id")).toString(), 30);
        p.name = toDeviceText(o.value(QStringLiteral("name")).toString(), 28);
        p.height = o.value(QStringLiteral("height")).toInt(p.height);
        p.weight = o.value(QStringLiteral("weight")).toInt(p.weight);
        p.sex = o.value(QStringLiteral("sex")).toInt(p.sex);
        p.birthDayNumber = dayNumber(QDate::fromString(o.value(QStringLiteral("birth")).toString(), Qt::ISODate));
        p.alarm = readSix(o.value(QStringLiteral("alarm")), p.alarm);
        p.critical = readSix(o.value(QStringLiteral("critical")), p.critical);
        p.norms = readSix(o.value(QStringLiteral("norms")), p.norms);
        p.transfersToAdd = o.value(QStringLiteral("transfersToAdd")).toInt(0);
        p.awp = toDeviceText(o.value(QStringLiteral("awp")).toString(), 13);
        int index = 0;
        for (const QJsonValue& mv : o.value(QStringLiteral("measurements")).toArray()) {
            const QJsonObject mo = mv.toObject();
            StoredMeasurement m;
            const int rate = mo.value(QStringLiteral("rate")).toInt(30);
            // Stored readings are taken as they are, up to MaxReadings; otherwise the measurement
            // is generated from sbp, dbp, hr and seed, defaulting to 120, 80, 70 and the
            // measurement's 1-based index.
            if (mo.contains(QStringLiteral("readings"))) {
                m.rate = rate;
                const QJsonArray r = mo.value(QStringLiteral("readings")).toArray();
                for (int i = 0; i < r.size() && i < MaxReadings; ++i)
                    m.readings.push_back(r[i].toInt());
            } else {
                const std::uint64_t mseed = static_cast<std::uint64_t>(mo.value(QStringLiteral("seed")).toInt(index + 1));
                m = record(plain, mo.value(QStringLiteral("sbp")).toInt(120), mo.value(QStringLiteral("dbp")).toInt(80),
                           mo.value(QStringLiteral("hr")).toInt(70), rate, mseed);
            }
            m.time = QDateTime::fromString(mo.value(QStringLiteral("time")).toString(), Qt::ISODate);
            if (!m.time.isValid())
                m.time = QDateTime(QDate(2026, 11, 1), QTime(9, 0)).addSecs(600LL * index);
            m.controlMark = mo.value(QStringLiteral("control")).toInt(0);
            m.id = toDeviceText(mo.value(QStringLiteral("id")).toString(), 30);
            if (m.id.isEmpty())
                m.id = makeMeasurementId(static_cast<std::uint64_t>(patients.size() * 1000 + index + 1), m.time);
            p.measurements.push_back(std::move(m));
            ++index;
        }
        patients.push_back(std::move(p));
    }
    return true;
}

bool DeviceMemory::save(const QString& path, QString* error) const
{
    QJsonArray list;
    for (const DevicePatient& p : patients) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), fromDeviceText(p.id));
        o.insert(QStringLiteral("name"), fromDeviceText(p.name));
        o.insert(QStringLiteral("height"), p.height);
        o.insert(QStringLiteral("weight"), p.weight);
        o.insert(QStringLiteral("sex"), p.sex);
        const QDate birth = fromDayNumber(p.birthDayNumber);
        // A birth day number of 0 writes no birth key; load then reads an empty string, which
        // gives an invalid date and day number 0 again.
        if (birth.isValid())
            o.insert(QStringLiteral("birth"), birth.toString(Qt::ISODate));
        o.insert(QStringLiteral("alarm"), writeSix(p.alarm));
        o.insert(QStringLiteral("critical"), writeSix(p.critical));
        o.insert(QStringLiteral("norms"), writeSix(p.norms));
        o.insert(QStringLiteral("transfersToAdd"), p.transfersToAdd);
        o.insert(QStringLiteral("awp"), fromDeviceText(p.awp));
        QJsonArray ms;
        for (const StoredMeasurement& m : p.measurements) {
            QJsonObject mo;
            mo.insert(QStringLiteral("id"), fromDeviceText(m.id));
            mo.insert(QStringLiteral("time"), m.time.toString(Qt::ISODate));
            mo.insert(QStringLiteral("rate"), m.rate);
            mo.insert(QStringLiteral("control"), m.controlMark);
            QJsonArray r;
            for (std::int32_t v : m.readings)
                r.append(v);
            // Readings are always written, so load takes its readings branch; the true pressures
            // and heart rate of a generated measurement are not saved.
            mo.insert(QStringLiteral("readings"), r);
            ms.append(mo);
        }
        o.insert(QStringLiteral("measurements"), ms);
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("calibration"),
                QJsonObject{{QStringLiteral("scale100"), scale100}, {QStringLiteral("zeroOffset"), zeroOffset}});
    root.insert(QStringLiteral("patients"), list);

    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the previous file in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace tv::devsim
