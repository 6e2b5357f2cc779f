#pragma once
// Byte layouts of a measurement's signal: the ".sga" signal file, the packed three-byte
// samples of the `mdata` column and the hex text of raw readings in the `adc` column.
// Plain C++ on byte buffers so that command-line tools can decode a saved signal offline.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// One processed sample as the live measurement keeps it: oscillation, then pressure.
struct SamplePair {
    int16_t osc = 0;
    int16_t press = 0;
    friend bool operator==(const SamplePair&, const SamplePair&) = default;
};

// Keeps the low 16 bits of each value as a signed 16-bit number, as the sample arrays do.
SamplePair make_sample_pair(int32_t osc, int32_t press);

// ".sga": no header; size / 4 samples, each two signed 16-bit little-endian values
// (oscillation, pressure). A trailing partial sample is ignored.
std::vector<SamplePair> read_sga(const std::vector<uint8_t>& bytes);
std::vector<SamplePair> read_sga(std::string_view bytes);

// `mdata` limits: a blob of kMdataRefuseBytes bytes or more is not decoded at all.
inline constexpr std::size_t kMdataRefuseBytes = 50001;
inline constexpr std::size_t kMdataGroupBytes = 3;

// Packs pairs 0..n-2 (a recording of n samples gives n - 1 groups; the last sample is
// never stored). Byte 0 = bits 8..11 of osc << 4 | bits 8..11 of press, then the low
// bytes of osc and press; higher bits are lost. A pressure below 0 is stored as 0 (the
// layout is unsigned). Not truncated to the decoding limit.
std::vector<uint8_t> pack_mdata(const std::vector<SamplePair>& pairs);

// The series decoded from an `mdata` blob plus what the reader derives from them.
struct MdataSignal {
    std::vector<int32_t> osc;    // oscillation series, 0..4095
    std::vector<int32_t> press;  // pressure series, 0..4095
    // Mean of the pressure at points 1, 10 and 30 (a point beyond the series reads 0).
    double zero_level = 0.0;
    // Pressure 150 points before the end above 100 / above 80 mmHg (false when the
    // series is shorter than 150 points).
    bool end_above_100 = false;
    bool end_above_80 = false;
    bool decoded = false;        // false for an empty blob or one of 50001 bytes or more
};

// Decodes size / 3 groups (trailing bytes ignored); a blob of 50001 bytes or more and an
// empty blob give decoded = false and empty series.
MdataSignal decode_mdata(const uint8_t* bytes, std::size_t size);
MdataSignal decode_mdata(const std::vector<uint8_t>& bytes);
MdataSignal decode_mdata(std::string_view bytes);

// `adc` text encodings, chosen by the `ratio` column.
enum class AdcEncoding {
    Full = 1,   // "1" (also an empty ratio): 8 hex digits per reading, 32-bit two's complement
    Delta = 2,  // "2": 8 digits for reading 0, then 4 digits of each 16-bit difference
};

// "2" is the delta encoding; anything else ("1", empty, unknown) the full one.
AdcEncoding adc_encoding_from_ratio(std::string_view ratio);
// The `ratio` text of an encoding: "1" or "2".
std::string ratio_of(AdcEncoding encoding);

// Raw readings the record can hold (indexes 0..100000).
inline constexpr int32_t kAdcCapacity = 100001;

// The reading count a writer stores: an odd count is made even by dropping one.
int32_t even_dcnt(int32_t dcnt);

// Encodes readings 0..dcnt (dcnt + 1 values) as upper-case hex text. In the delta
// encoding each difference keeps only its low 16 bits (the live measurement switches to
// the full encoding before a jump it cannot hold). dcnt < 0 gives an empty text. Returns
// false, with out empty, when readings 0..dcnt are not all present.
bool encode_adc(const std::vector<int32_t>& readings, int32_t dcnt, AdcEncoding encoding,
                std::string& out);

// True when every difference between consecutive readings 0..dcnt fits a signed 16-bit value.
bool adc_fits_delta(const std::vector<int32_t>& readings, int32_t dcnt);

// Decodes readings 0..dcnt (at most kAdcCapacity). Stops at the first group that is not
// hex digits or that the text is too short to hold; the readings decoded so far stay.
// Either case of hex digit is accepted.
std::vector<int32_t> decode_adc(std::string_view text, int32_t dcnt, AdcEncoding encoding);

// End-of-measurement renormalisation of the oscillation to 0..1799:
// o := floor((o - min) * 1800 / (max - min + 10)) over pairs 0..n-1, pressures untouched.
// Only applied when 0 < n < kRenormaliseBelow; returns whether it was applied.
inline constexpr std::size_t kRenormaliseBelow = 24999;
bool renormalise_oscillation(std::vector<SamplePair>& pairs);

// Hex text helpers shared by the blob transport (two upper-case digits per byte).
std::string to_hex(const uint8_t* bytes, std::size_t size);
std::string to_hex(std::string_view bytes);

}  // namespace tv
