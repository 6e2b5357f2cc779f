/*
 * Converts measurement signals between in-memory samples and their stored byte and text forms. It
 * turns .sga bytes into sample pairs, packs sample pairs into three-byte mdata groups and decodes
 * those back into two series with a few derived values. It also writes raw readings as upper-case
 * hex text in the full or delta encoding and parses them back. A compile-time digit table serves
 * every hex parse and one digit string serves every hex write. Each routine works only on the
 * buffers it is given and keeps no state between calls.
 */
#include "core/signalcodec.h"

#include <algorithm>
#include <limits>

namespace tv {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digit values, 0xFF for a character that is not a hex digit (either case is accepted).
struct HexTable {
    // Filled by the constexpr constructor at compile time: every entry starts at 0xFF and only the
    // 22 digit characters are overwritten, so a lookup needs no range test.
    uint8_t v[256];
    constexpr HexTable() : v{}
    {
        for (int i = 0; i < 256; ++i)
            v[i] = 0xFF;
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<uint8_t>(10 + i);
            v['a' + i] = static_cast<uint8_t>(10 + i);
        }
    }
};
constexpr HexTable kHex;

// Parses `Digits` hex digits at p; false when one is not a hex digit.
template <int Digits>
inline bool parse_hex_group(const char* p, uint32_t& value)
{
    uint32_t v = 0;
    // Invalid digits set bits 4..7 of `bad` and valid ones never do, so one test after the loop
    // replaces a branch per digit; "1G" ORs in 0x01 and 0xFF, and 0xFF & 0xF0 rejects the group.
    uint32_t bad = 0;
    for (int i = 0; i < Digits; ++i) {
        const uint32_t d = kHex.v[static_cast<uint8_t>(p[i])];
        bad |= d;
        v = (v << 4) | (d & 0xF);
    }
    if (bad & 0xF0)
        return false;
    value = v;
    return true;
}

// Writes exactly `digits` characters, most significant first, and returns the position after them;
// 0x1F with 4 digits gives "001F", and bits above the digit count are dropped.
inline char* put_hex(char* out, uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *out++ = kHexDigits[(value >> shift) & 0xF];
    return out;
}

template <typename Byte>
std::vector<SamplePair> read_sga_bytes(const Byte* data, std::size_t size)
{
    const std::size_t n = size / 4;
    std::vector<SamplePair> pairs(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Serves both char and uint8_t buffers: the cast through uint8_t keeps a signed char from
        // sign-extending; each value is little-endian, so bytes 34 12 give 0x1234.
        const auto b = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(data[i * 4 + k])); };
        pairs[i].osc = static_cast<int16_t>(static_cast<uint16_t>(b(0) | (b(1) << 8)));
        pairs[i].press = static_cast<int16_t>(static_cast<uint16_t>(b(2) | (b(3) << 8)));
    }
    return pairs;
}

}  // namespace

// Masking to 16 bits and reinterpreting as signed wraps out-of-range values: 70000 becomes 4464
// and 40000 becomes -25536.
SamplePair make_sample_pair(int32_t osc, int32_t press)
{
    return {static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(osc) & 0xFFFFu)),
            static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(press) & 0xFFFFu))};
}

std::vector<SamplePair> read_sga(const std::vector<uint8_t>& bytes)
{
    return read_sga_bytes(bytes.data(), bytes.size());
}

std::vector<SamplePair> read_sga(std::string_view bytes)
{
    return read_sga_bytes(bytes.data(), bytes.size());
}

std::vector<uint8_t> pack_mdata(const std::vector<SamplePair>& pairs)
{
    std::vector<uint8_t> out;
    // Fewer than two samples give no group, since the last sample is never packed.
    if (pairs.size() < 2)
        return out;
    const std::size_t groups = pairs.size() - 1;
    out.resize(groups * kMdataGroupBytes);
    uint8_t* p = out.data();
    for (std::size_t i = 0; i < groups; ++i) {
        // Only the low 12 bits survive: osc 0x0ABC and press 0x0123 pack as A1 BC 23, and an osc
        // of -1 is stored as 0xFFF and decodes as 4095.
        const auto o = static_cast<uint16_t>(pairs[i].osc);
        // Sensor noise around the zero finding gives a few samples just below 0 mmHg; the
        // layout holds no sign, so they are stored as the empty cuff they are, never 4095.
        const auto pr = static_cast<uint16_t>(std::max<int16_t>(pairs[i].press, 0));
        *p++ = static_cast<uint8_t>(((o >> 8) & 0xF) << 4 | ((pr >> 8) & 0xF));
        *p++ = static_cast<uint8_t>(o & 0xFF);
        *p++ = static_cast<uint8_t>(pr & 0xFF);
    }
    return out;
}

MdataSignal decode_mdata(const uint8_t* bytes, std::size_t size)
{
    MdataSignal s;
    // Checked before the series are sized, so an oversized blob allocates nothing; a blob of one
    // or two bytes passes this test but yields no group, and decoded stays false.
    if (size == 0 || size >= kMdataRefuseBytes)
        return s;
    const std::size_t n = size / kMdataGroupBytes;
    s.osc.resize(n);
    s.press.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t* g = bytes + i * kMdataGroupBytes;
        s.osc[i] = static_cast<int32_t>((g[0] >> 4) << 8 | g[1]);
        s.press[i] = static_cast<int32_t>((g[0] & 0xF) << 8 | g[2]);
    }
    // With 5 points, points 10 and 30 read 0, so the zero level is press[1] / 3.
    const auto at = [&](std::size_t k) { return k < n ? s.press[k] : 0; };
    s.zero_level = (static_cast<double>(at(1)) + at(10) + at(30)) / 3.0;
    if (n >= 150) {
        // With exactly 150 points this is press[0].
        const int32_t end = s.press[n - 150];
        s.end_above_100 = end > 100;
        s.end_above_80 = end > 80;
    }
    s.decoded = n > 0;
    return s;
}

MdataSignal decode_mdata(const std::vector<uint8_t>& bytes)
{
    return decode_mdata(bytes.data(), bytes.size());
}

MdataSignal decode_mdata(std::string_view bytes)
{
    return decode_mdata(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

AdcEncoding adc_encoding_from_ratio(std::string_view ratio)
{
    return ratio == "2" ? AdcEncoding::Delta : AdcEncoding::Full;
}

std::string ratio_of(AdcEncoding encoding)
{
    return encoding == AdcEncoding::Delta ? "2" : "1";
}

int32_t even_dcnt(int32_t dcnt)
{
    // % keeps the sign of dcnt, so a negative odd count also loses one: 7 gives 6, -3 gives -4.
    return (dcnt % 2 != 0) ? dcnt - 1 : dcnt;
}

bool encode_adc(const std::vector<int32_t>& readings, int32_t dcnt, AdcEncoding encoding,
                std::string& out)
{
    out.clear();
    // A negative count means no readings, and the empty text counts as success.
    if (dcnt < 0)
        return true;
    if (static_cast<std::size_t>(dcnt) >= readings.size())
        return false;
    // dcnt 2 gives three readings: 24 characters in the full encoding, 8 + 2 * 4 = 16 in the delta
    // one.
    const std::size_t count = static_cast<std::size_t>(dcnt) + 1;
    if (encoding == AdcEncoding::Full) {
        out.resize(count * 8);
        char* p = out.data();
        for (std::size_t i = 0; i < count; ++i)
            p = put_hex(p, static_cast<uint32_t>(readings[i]), 8);
    } else {
        out.resize(8 + (count - 1) * 4);
        char* p = put_hex(out.data(), static_cast<uint32_t>(readings[0]), 8);
        for (std::size_t i = 1; i < count; ++i) {
            // Unsigned subtraction: wraps like the 32-bit form whose last 4 digits are kept.
            const uint32_t d = static_cast<uint32_t>(readings[i]) - static_cast<uint32_t>(readings[i - 1]);
            p = put_hex(p, d & 0xFFFFu, 4);
        }
    }
    return true;
}

bool adc_fits_delta(const std::vector<int32_t>& readings, int32_t dcnt)
{
    // Unlike encode_adc, a dcnt past the stored readings is clamped to them instead of failing;
    // the 64-bit difference cannot overflow.
    const std::size_t count = dcnt < 0 ? 0 : std::min<std::size_t>(readings.size(), static_cast<std::size_t>(dcnt) + 1);
    for (std::size_t i = 1; i < count; ++i) {
        const int64_t d = static_cast<int64_t>(readings[i]) - readings[i - 1];
        if (d < std::numeric_limits<int16_t>::min() || d > std::numeric_limits<int16_t>::max())
            return false;
    }
    return true;
}

std::vector<int32_t> decode_adc(std::string_view text, int32_t dcnt, AdcEncoding encoding)
{
    std::vector<int32_t> out;
    if (dcnt < 0 || text.size() < 8)
        return out;
    const std::size_t later_digits = encoding == AdcEncoding::Full ? 8 : 4;
    // Readings the text can hold at most; a shorter last group is not a reading.
    const std::size_t held = 1 + (text.size() - 8) / later_digits;
    // held counts only whole groups: in the delta encoding 20 or 22 characters both hold 4
    // readings. Capping by held keeps parse_hex_group inside the text.
    const std::size_t count =
        std::min({static_cast<std::size_t>(dcnt) + 1, static_cast<std::size_t>(kAdcCapacity), held});
    out.resize(count);
    const char* p = text.data();
    uint32_t v = 0;
    // An unreadable first reading gives no result at all, since every later delta builds on it.
    if (!parse_hex_group<8>(p, v)) {
        out.clear();
        return out;
    }
    out[0] = static_cast<int32_t>(v);
    p += 8;
    uint32_t prev = v;
    for (std::size_t i = 1; i < count; ++i) {
        if (encoding == AdcEncoding::Full) {
            if (!parse_hex_group<8>(p, v)) {
                // A bad group keeps the readings before it instead of failing the whole decode.
                out.resize(i);
                break;
            }
            prev = v;
            p += 8;
        } else {
            if (!parse_hex_group<4>(p, v)) {
                out.resize(i);
                break;
            }
            // Sign-extend the 16-bit difference; unsigned addition wraps instead of overflowing.
            prev += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(v))));
            p += 4;
        }
        // In the delta encoding prev is the running sum: 00000010 followed by FFFE gives 16 - 2 =
        // 14.
        out[i] = static_cast<int32_t>(prev);
    }
    return out;
}

bool renormalise_oscillation(std::vector<SamplePair>& pairs)
{
    const std::size_t n = pairs.size();
    // Empty input and runs of kRenormaliseBelow samples or more are left unchanged and reported as
    // false.
    if (n == 0 || n >= kRenormaliseBelow)
        return false;
    int32_t lo = pairs[0].osc;
    int32_t hi = pairs[0].osc;
    for (const SamplePair& p : pairs) {
        lo = std::min<int32_t>(lo, p.osc);
        hi = std::max<int32_t>(hi, p.osc);
    }
    // The + 10 keeps span positive when all samples are equal and keeps results below 1800: osc
    // from -50 to 50 gives span 110, and 50 maps to 100 * 1800 / 110 = 1636.
    const int32_t span = hi - lo + 10;
    for (SamplePair& p : pairs) {
        // o - lo >= 0 and span > 0, so integer division is the floor.
        p.osc = static_cast<int16_t>((p.osc - lo) * 1800 / span);
    }
    return true;
}

std::string to_hex(const uint8_t* bytes, std::size_t size)
{
    std::string out;
    out.resize(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, upper case: 0xA5 gives "A5".
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    return out;
}

std::string to_hex(std::string_view bytes)
{
    return to_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace tv
