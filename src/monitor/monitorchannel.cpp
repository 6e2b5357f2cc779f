/*
 * Converts a monitoring channel between its struct and its fixed 888-byte state-file record. In
 * the record, integers and doubles sit little-endian at fixed offsets, and texts are a length byte
 * followed by code-page-1251 characters. fromBytes keeps the whole record in raw, and toBytes
 * starts from raw and overwrites the named fields. The text, interval and moment writers leave
 * their bytes alone when the value is unchanged, so those bytes of an unedited record stay as
 * read. Time fields are stored as day numbers and decoded by moment_of_day_number.
 */
#include "monitor/monitorchannel.h"

#include "core/textfile.h"
#include "core/tparm.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace tv {

namespace {

// Offsets of the record's fields.
enum Offset : int {
    oPort = 0, oPortType = 4, oRate = 8, oInterval = 16, oConditions = 24, oResultsTable = 125,
    oTrend = 128, oGraphCount = 132, oGraphs = 136, oTable = 148, oStopPressure = 196, oState = 208,
    oActive = 212, oLastTime = 216, oSeriesTime = 224, oAlarm = 232, oSeriesCounter = 236,
    oSeriesLength = 240, oPatientId = 244, oPatientName = 275, oAlarmFilter = 577, oNormativeSet = 728,
    oLeft = 880, oPlanned = 884
};
// Sizes of the text fields, length byte included.
constexpr int kConditionsSize = 101, kIdSize = 31, kNameSize = 151, kPathSize = 151;

// Offsets come from the Offset table and must lie inside the 888-byte record.
int32_t get_int(const QByteArray& b, int at)
{
    return qFromLittleEndian<int32_t>(b.constData() + at);
}

void put_int(QByteArray& b, int at, int32_t v)
{
    qToLittleEndian<int32_t>(v, b.data() + at);
}

double get_double(const QByteArray& b, int at)
{
    // The eight bytes are read as an integer and copied into the double bit for bit, so -0.0 and
    // NaN payloads come through unchanged.
    const auto bits = qFromLittleEndian<quint64>(b.constData() + at);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void put_double(QByteArray& b, int at, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    qToLittleEndian<quint64>(bits, b.data() + at);
}

// A length byte and the characters (code page 1251, as the file always held them); a
// length beyond the field is cut to it.
QString get_text(const QByteArray& b, int at, int size)
{
    // The length byte is read unsigned; a length of 200 in the 31-byte id field is cut to 30
    // characters.
    const int length = std::min(static_cast<int>(static_cast<uint8_t>(b.at(at))), size - 1);
    QStringDecoder decode("windows-1251");
    return decode(b.mid(at + 1, length));
}

// The characters beyond the text keep what the field held: the padding is carried too.
void put_text(QByteArray& b, int at, int size, const QString& text)
{
    // An unchanged text returns before writing, so its length byte and padding stay as read.
    if (get_text(b, at, size) == text)
        return;
    // The cut counts encoded bytes, at most size-1, which is 150 for a name or path field.
    const QByteArray bytes = encode_cp1251(text).left(size - 1);
    b[at] = static_cast<char>(bytes.size());
    std::memcpy(b.data() + at + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A moment kept as its day number; the stored number stays when it still means the moment,
// so a record read and written unchanged keeps every bit.
void put_moment(QByteArray& b, int at, const QDateTime& moment)
{
    // Comparing decoded moments instead of numbers lets a stored day number that decodes to the
    // same millisecond stay as it was.
    if (moment_of_day_number(get_double(b, at)) == moment)
        return;
    put_double(b, at, day_number(moment));
}

} // namespace

QDateTime moment_of_day_number(double dayNumber)
{
    const QDate date = date_of_day_number(dayNumber);
    if (!date.isValid())
        return {};
    // The fraction above the floor is rounded to milliseconds: 45000.75 gives 0.75 * 86400000 =
    // 64800000 ms, which is 18:00 on that date.
    const double fraction = dayNumber - std::floor(dayNumber);
    const auto ms = static_cast<int>(std::llround(fraction * 86400000.0));
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

MonitorChannel MonitorChannel::defaults(const QDateTime& now)
{
    MonitorChannel c;
    c.lastTime = now;
    c.seriesTime = now;
    // raw is built from the defaults, so the unnamed bytes start as zeros and the named fields
    // already match raw.
    c.raw = c.toBytes();
    return c;
}

qint64 MonitorChannel::intervalSeconds() const
{
    // Non-finite, zero, negative or over 1e6 minutes gives 0, which makes dueTime equal lastTime.
    // Example: 2.5 gives 120 + 30 = 150 s.
    if (!std::isfinite(interval) || interval <= 0 || interval > 1.0e6)
        return 0;
    const double minutes = std::trunc(interval);
    return static_cast<qint64>(minutes) * 60 + static_cast<qint64>(std::nearbyint((interval - minutes) * 60.0));
}

void MonitorChannel::clampGraphParameters()
{
    for (int32_t& g : graphParameters)
        if (g < 0 || g > 19)
            g = 0;
}

QByteArray MonitorChannel::toBytes() const
{
    // Starting from raw keeps every byte that has no field in the struct; a raw of the wrong size
    // is replaced by zeros.
    QByteArray b = raw.size() == kRecordSize ? raw : QByteArray(kRecordSize, '\0');
    put_int(b, oPort, port);
    put_int(b, oPortType, portType);
    put_int(b, oRate, rate);
    // The interval is written only on change, so its stored bits stay; a stored -0.0 survives an
    // interval of 0 because the two compare equal.
    if (get_double(b, oInterval) != interval)
        put_double(b, oInterval, interval);
    put_text(b, oConditions, kConditionsSize, conditions);
    // resultsTable and active take one byte each; the other integers are four bytes.
    b[oResultsTable] = static_cast<char>(resultsTable);
    put_int(b, oTrend, trendDisplay);
    put_int(b, oGraphCount, graphCount);
    for (int i = 0; i < 3; ++i)
        put_int(b, oGraphs + 4 * i, graphParameters[static_cast<size_t>(i)]);
    for (int i = 0; i < kTableParameters; ++i)
        put_int(b, oTable + 4 * i, tableParameters[static_cast<size_t>(i)]);
    put_int(b, oStopPressure, stopPressure);
    put_int(b, oState, state);
    b[oActive] = static_cast<char>(active);
    put_moment(b, oLastTime, lastTime);
    put_moment(b, oSeriesTime, seriesTime);
    put_int(b, oAlarm, alarm);
    put_int(b, oSeriesCounter, seriesCounter);
    put_int(b, oSeriesLength, seriesLength);
    put_text(b, oPatientId, kIdSize, patientId);
    put_text(b, oPatientName, kNameSize, patientName);
    put_text(b, oAlarmFilter, kPathSize, alarmFilter);
    put_text(b, oNormativeSet, kPathSize, normativeSet);
    put_int(b, oLeft, measurementsLeft);
    put_int(b, oPlanned, plannedMeasurements);
    return b;
}

MonitorChannel MonitorChannel::fromBytes(const QByteArray& bytes)
{
    // A record of the wrong size becomes zeros, and raw then holds those zeros, so a later toBytes
    // writes a full record.
    const QByteArray b = bytes.size() == kRecordSize ? bytes : QByteArray(kRecordSize, '\0');
    MonitorChannel c;
    c.raw = b;
    c.port = get_int(b, oPort);
    c.portType = get_int(b, oPortType);
    c.rate = get_int(b, oRate);
    c.interval = get_double(b, oInterval);
    // A non-finite stored interval reads as 0, and toBytes then writes 0 over it because NaN never
    // compares equal.
    if (!std::isfinite(c.interval))
        c.interval = 0;
    c.conditions = get_text(b, oConditions, kConditionsSize);
    c.resultsTable = static_cast<uint8_t>(b.at(oResultsTable));
    c.trendDisplay = get_int(b, oTrend);
    c.graphCount = get_int(b, oGraphCount);
    for (int i = 0; i < 3; ++i)
        c.graphParameters[static_cast<size_t>(i)] = get_int(b, oGraphs + 4 * i);
    // Clamping while reading means an out-of-range stored graph parameter is written back as 0 by
    // the next toBytes.
    c.clampGraphParameters();
    for (int i = 0; i < kTableParameters; ++i)
        c.tableParameters[static_cast<size_t>(i)] = get_int(b, oTable + 4 * i);
    c.stopPressure = get_int(b, oStopPressure);
    c.state = get_int(b, oState);
    c.active = static_cast<uint8_t>(b.at(oActive));
    c.lastTime = moment_of_day_number(get_double(b, oLastTime));
    c.seriesTime = moment_of_day_number(get_double(b, oSeriesTime));
    c.alarm = get_int(b, oAlarm);
    c.seriesCounter = get_int(b, oSeriesCounter);
    c.seriesLength = get_int(b, oSeriesLength);
    c.patientId = get_text(b, oPatientId, kIdSize);
    c.patientName = get_text(b, oPatientName, kNameSize);
    c.alarmFilter = get_text(b, oAlarmFilter, kPathSize);
    c.normativeSet = get_text(b, oNormativeSet, kPathSize);
    c.measurementsLeft = get_int(b, oLeft);
    c.plannedMeasurements = get_int(b, oPlanned);
    return c;
}

} // namespace tv
