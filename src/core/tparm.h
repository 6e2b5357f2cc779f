#pragma once
// The measurement record: one row of `admeas` with its signal. The values the analysis
// reads and writes are the analysis' own struct, inherited so that the record hands
// itself to the analysis without copying and both use the same field names.

#include "analysis/measurementvalues.h"
#include "analysis/ttrend.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <vector>

namespace tv {

// Raw readings a record holds at most (indexes 0..100000).
inline constexpr int32_t kParmAdcCapacity = 100001;

struct TParm : MeasurementValues {
    uint8_t critical = 0;        // 1 = critical measurement
    QString ratio;               // `adc` encoding: "1" (or empty) or "2"
    double timestart = 0.0;      // arrival of the first sample packet (day number)
    double timeend = 0.0;        // arrival of the last sample packet
    double timecorr = 0.0;
    QString serial;              // device serial number
    QString add3;                // medical conclusion
    std::vector<uint8_t> mdata;  // packed three-byte samples
    QString id_m;                // the measurement's key
    char rec_kind = 0;           // '2' for every record read from the database
    QString time;                // "hh:mm"
    QString cond;                // measurement conditions
    QString sw_version;          // the program version whose analysis gave the stored results

    TTrend osc_series;           // oscillation decoded from `mdata`
    TTrend press_series;         // pressure decoded from `mdata`

    // Older-form rows (lateral pressure stored as -2) keep their values here only.
    long double old_p_d = 0, old_p_m = 0, old_p_sy = 0, old_p_sik = 0;
    int32_t old_p_dk = 0, old_p_mk = 0, old_p_syk = 0;

    std::vector<int32_t> adc;    // raw readings 0..dcnt (at most kParmAdcCapacity)
    int32_t dcnt = 0;            // number of valid raw readings

    // Number of `mdata` bytes minus 1.
    int32_t mdata_high() const { return static_cast<int32_t>(mdata.size()) - 1; }
};

// Values that travel with each stored measurement but belong to the signal loaded last,
// so they are kept with the session rather than in the record: the pressure scale (counts
// per mmHg), the zero offset, the display gain and the sampling-period code of the last row.
struct SignalScale {
    double kp = 0.0;
    int32_t offset = 0;
    double kamp = 0.0;
    int lperiod = 100;
};

// Dates as day numbers: days since 30.12.1899, the time of day as the fraction.
double day_number(const QDate& date);
double day_number(const QDateTime& moment);
QDate date_of_day_number(double dayNumber);  // invalid for 0 and non-finite values

// Sampling-period code read back from a row's `lperiod` text: an empty or unreadable text
// keeps `previous`; 0, 32, 50 and 99 mean 100 samples per second; anything else stands.
int lperiod_from_text(const QString& text, int previous);

// Height and weight of the measurement's patient as the patient table holds them.
struct RowPatient {
    double weight = 0.0;
    int height = 0;
};

// Fills the record from one `admeas` row (column name -> value, names in any case).
// Integer fields are rounded half to even; values that do not fit read as the nearest
// 32-bit limit, so no row can crash the reader. `lperiod` is the code of the signal loaded
// last, read and updated. An older-form row (lateral pressure -2) fills only the older-form block.
// Returns false, naming the column in `missingColumn`, when a column it needs is absent;
// the fields read before it stay.
bool parm_from_row(TParm& parm, const QVariantMap& row, const RowPatient& patient, int& lperiod,
                   QString* missingColumn = nullptr);

}  // namespace tv
