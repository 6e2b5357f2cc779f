#pragma once
// Service files of a live measurement, kept under the data folder's "recs" folder for
// service staff: the raw readings (".rec", which the replay reads back) and the replayed
// pressure/oscillation series (".sgn", ".prs" under "recs/divv").

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace tv {

// The contents of a ".rec" file.
struct RecFile {
    QDateTime started;        // when Start was pressed
    QDateTime written;        // when the file was written
    int rate = 0;             // compression rate (settings key Rate)
    int32_t zero_offset = 0;
    double scale = 0.0;       // kp, counts per mmHg
    std::vector<int32_t> readings;  // one raw reading per sample
    long long count = 0;      // readings the header names (read only; the writer counts `readings`)
};

// Dates and times in file names and lines, formatted by the program itself.
QString service_date_text(const QDate& date);               // "dd.MM.yyyy"
QString service_time_name(const QTime& time);               // "hh_mm_ss"
QString service_date_time_text(const QDateTime& moment);    // "dd.MM.yyyy hh:mm:ss"

// data folder + "recs/" + date + "/" + time with ":" as "_" + ".rec"; empty when the
// result would leave the data folder.
QString rec_file_path(const QString& dataFolder, const QDateTime& now);
// data folder + "recs/divv/" + date + "/" + time with ":" as "_" (without extension).
QString division_file_base(const QString& dataFolder, const QDateTime& now);

// Writes the ".rec" text (header lines, then readings 0..n-1, decimal), creating the
// folders. False when the file cannot be written (the caller shows "Failed saving to disk").
bool write_rec_file(const QString& path, const RecFile& rec);

// Readings a ".rec" file may hold: one sample pair each, and a measurement record holds
// at most this many pairs. A longer file is refused whole, never cut.
inline constexpr long long kRecReadingLimit = 15000;

// What is wrong with a header a device and this program cannot have written (empty when
// every value is plausible): the times (valid, in order, from 2000 to tomorrow), the
// reading count (0..kRecReadingLimit), the compression rate (0..255), the zero offset (a
// 24-bit sensor reading) and the scale (finite, a magnitude from 3 to the 32-bit field's
// 21474836.47 counts per mmHg; negative for a reversed sensor). The message names the value.
QString rec_header_problem(const RecFile& rec, const QDateTime& now);

// Reads a ".rec" file. A file cut short keeps the readings read so far; false, with
// `problem` saying why, when the file cannot be read, is not a regular file of a size a
// service file can have, its header is not readable or not plausible, or it holds more
// readings than its count.
bool read_rec_file(const QString& path, RecFile& rec, QString* problem = nullptr);

// Writes base + ".prs" (pressures) and base + ".sgn" (oscillation values) of samples
// 0..n-2, one decimal value a line, creating the folder.
bool write_division_files(const QString& base, const std::vector<int32_t>& pressure,
                          const std::vector<int32_t>& oscillation, std::size_t n);

}  // namespace tv
