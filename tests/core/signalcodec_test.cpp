/*
 * Checks the signal codecs in core/signalcodec.h by feeding hand-built inputs and comparing exact
 * results. Raw signal bytes are read into oscillation/pressure pairs, packed into three-byte
 * groups and decoded back into series with a zero level and end-pressure flags. ADC readings are
 * written as upper-case hex text in a full or a delta form and parsed back, and oscillation values
 * can be rescaled in place before packing. Several tests chain these steps, so a change to one
 * codec shows up as a failed round trip in another.
 */
#include "core/signalcodec.h"

#include <gtest/gtest.h>

#include <random>

namespace tv {
namespace {

// Builds a signal file image: each pair becomes two little-endian 16-bit words, oscillation first,
// with negatives written in two's complement through the uint16_t cast, e.g. -1 gives FF FF and
// 300 gives 2C 01.
std::vector<uint8_t> sga_bytes(const std::vector<std::pair<int16_t, int16_t>>& samples)
{
    std::vector<uint8_t> out;
    for (auto [o, p] : samples) {
        const auto uo = static_cast<uint16_t>(o);
        const auto up = static_cast<uint16_t>(p);
        out.insert(out.end(), {static_cast<uint8_t>(uo & 0xFF), static_cast<uint8_t>(uo >> 8),
                               static_cast<uint8_t>(up & 0xFF), static_cast<uint8_t>(up >> 8)});
    }
    return out;
}

TEST(SgaFile, ReadsSignedLittleEndianPairsAndIgnoresPartialSample)
{
    auto bytes = sga_bytes({{-1, 300}, {1799, -32768}});
    // Two extra bytes make the length 10, not a multiple of 4, so read_sga must drop the tail
    // rather than build a third pair from it.
    bytes.push_back(0x12);
    bytes.push_back(0x34);  // 10 bytes: the last two are not a sample
    const auto pairs = read_sga(bytes);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (SamplePair{-1, 300}));
    EXPECT_EQ(pairs[1], (SamplePair{1799, -32768}));

    // The same bytes as a string_view must give identical pairs, and three bytes hold no whole
    // sample, so that result is empty.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(read_sga(std::string_view(text)), pairs);
    EXPECT_TRUE(read_sga(std::vector<uint8_t>{1, 2, 3}).empty());
}

TEST(SamplePairs, KeepLowSixteenBitsSigned)
{
    // Only the low 16 bits are kept and read as signed: 65535 becomes -1, 70000 - 65536 = 4464,
    // and 32768 wraps to -32768.
    EXPECT_EQ(make_sample_pair(-5, 65535), (SamplePair{-5, -1}));
    EXPECT_EQ(make_sample_pair(70000, 32768), (SamplePair{4464, -32768}));
}

TEST(MdataPacking, PacksTwelveBitGroupsAndDropsLastSample)
{
    // Six pairs give five three-byte groups, since the last pair is never packed; one pair or none
    // gives no bytes at all.
    const std::vector<SamplePair> pairs{{1799, 300}, {0x1234, 0x0ABC}, {-1, 5}, {5, -1}, {6, -32768}, {7, 7}};
    const auto bytes = pack_mdata(pairs);
    const std::vector<uint8_t> expected{0x71, 0x07, 0x2C,   // 1799 / 300
                                        0x2A, 0x34, 0xBC,   // bit 12 of the oscillation is lost
                                        0xF0, 0xFF, 0x05,   // an oscillation of -1 keeps its low 12 bits
                                        0x00, 0x05, 0x00,   // a pressure below 0 is 0, never 4095
                                        0x00, 0x06, 0x00};
    EXPECT_EQ(bytes, expected);
    const auto back = decode_mdata(bytes);
    // Five values come back, not six, and 0x0ABC survives whole because it fits in 12 bits.
    EXPECT_EQ(back.press, (std::vector<int32_t>{300, 0xABC, 5, 0, 0}));

    EXPECT_TRUE(pack_mdata({{1799, 300}}).empty());
    EXPECT_TRUE(pack_mdata({}).empty());
}

TEST(MdataDecoding, RoundTripsPairsExceptTheLast)
{
    std::vector<SamplePair> pairs;
    // Oscillation stays within 0..1799 and pressure within 0..300, both under 4096, so every
    // packed value fits its 12 bits and must come back unchanged.
    for (int i = 0; i < 500; ++i)
        pairs.push_back({static_cast<int16_t>((i * 37) % 1800), static_cast<int16_t>(i % 301)});
    const auto s = decode_mdata(pack_mdata(pairs));
    ASSERT_TRUE(s.decoded);
    ASSERT_EQ(s.osc.size(), 499u);
    ASSERT_EQ(s.press.size(), 499u);
    for (std::size_t i = 0; i < 499; ++i) {
        ASSERT_EQ(s.osc[i], pairs[i].osc) << i;
        ASSERT_EQ(s.press[i], pairs[i].press) << i;
    }
}

TEST(MdataDecoding, SizeLimits)
{
    // 50000 bytes: 16666 groups, the trailing 2 bytes ignored.
    std::vector<uint8_t> blob(50000, 0);
    // The last whole group starts at byte 3 × 16665 = 49995; with 0xAB, 0x12, 0x34 the asserts
    // expect oscillation 0xA12 and pressure 0xB34, the high nibble of the first byte going to
    // oscillation and the low one to pressure.
    blob[3 * 16665] = 0xAB;
    blob[3 * 16665 + 1] = 0x12;
    blob[3 * 16665 + 2] = 0x34;
    auto s = decode_mdata(blob);
    EXPECT_TRUE(s.decoded);
    ASSERT_EQ(s.osc.size(), 16666u);
    EXPECT_EQ(s.osc.back(), 0xA12);
    EXPECT_EQ(s.press.back(), 0xB34);

    // One byte over the limit, and decoding yields nothing and clears the decoded flag instead of
    // truncating.
    blob.push_back(0);  // 50001 bytes are refused whole
    s = decode_mdata(blob);
    EXPECT_FALSE(s.decoded);
    EXPECT_TRUE(s.osc.empty());
    EXPECT_TRUE(s.press.empty());

    // Fewer than three bytes form no group, so neither input counts as decoded.
    EXPECT_FALSE(decode_mdata(std::vector<uint8_t>{}).decoded);
    EXPECT_FALSE(decode_mdata(std::vector<uint8_t>{1, 2}).decoded);
}

TEST(MdataDecoding, ZeroLevelAndEndPressureFlags)
{
    struct Case {
        std::size_t n;
        int32_t end_pressure;  // pressure at n - 150
        bool above100, above80;
    };
    const Case cases[] = {
        {400, 101, true, true}, {400, 100, false, true}, {400, 81, false, true},
        {400, 80, false, false}, {150, 200, true, true}, {149, 200, false, false},
    };
    for (const Case& c : cases) {
        // One pair more than n, since packing drops the last one and n values are then decoded.
        std::vector<SamplePair> pairs(c.n + 1, SamplePair{0, 0});
        pairs[1].press = 4;
        pairs[10].press = 5;
        pairs[30].press = 7;
        // The end pressure is read 150 points before the end; for a series shorter than that,
        // every pressure is raised to the test value, and the flags must still stay false.
        if (c.n >= 150)
            pairs[c.n - 150].press = static_cast<int16_t>(c.end_pressure);
        else
            for (auto& p : pairs) p.press = std::max<int16_t>(p.press, static_cast<int16_t>(c.end_pressure));
        const auto s = decode_mdata(pack_mdata(pairs));
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " end=" << c.end_pressure);
        ASSERT_EQ(s.press.size(), c.n);
        EXPECT_EQ(s.end_above_100, c.above100);
        EXPECT_EQ(s.end_above_80, c.above80);
        if (c.n == 400) {
            // The expected level is the mean of the pressures set at indexes 1, 10 and 30: (4 + 5
            // + 7) / 3.
            EXPECT_DOUBLE_EQ(s.zero_level, 16.0 / 3.0);
        }
    }
    // Points missing from a short series count as 0.
    const auto s = decode_mdata(pack_mdata({{0, 0}, {0, 9}, {0, 0}, {0, 0}}));
    EXPECT_DOUBLE_EQ(s.zero_level, 3.0);
}

TEST(AdcText, EncodesBothFormsInUpperCase)
{
    // The last reading is -2, which the full form writes as its 32-bit two's complement FFFFFFFE.
    const std::vector<int32_t> r{0x00ABCDEF, 0x00ABCDEE, 0x00ABCDF0, -2};
    std::string text;
    // dcnt is the last index to write, so 2 writes three readings of eight hex digits each; Delta
    // writes the first reading in full and then each difference in four digits.
    ASSERT_TRUE(encode_adc(r, 2, AdcEncoding::Full, text));
    EXPECT_EQ(text, "00ABCDEF00ABCDEE00ABCDF0");
    ASSERT_TRUE(encode_adc(r, 2, AdcEncoding::Delta, text));
    EXPECT_EQ(text, "00ABCDEFFFFF0002");  // difference -1 is FFFF
    ASSERT_TRUE(encode_adc(r, 3, AdcEncoding::Full, text));
    EXPECT_EQ(text.substr(24), "FFFFFFFE");

    // A dcnt of -1 writes nothing and still succeeds, while an index past the end fails and leaves
    // the text empty.
    ASSERT_TRUE(encode_adc(r, -1, AdcEncoding::Full, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(encode_adc(r, 4, AdcEncoding::Full, text));  // reading 4 does not exist
    EXPECT_TRUE(text.empty());
}

TEST(AdcText, RatioNamesTheEncoding)
{
    // Only the exact text "2" selects Delta; anything else, including empty text and "22", selects
    // Full.
    EXPECT_EQ(adc_encoding_from_ratio("2"), AdcEncoding::Delta);
    EXPECT_EQ(adc_encoding_from_ratio("1"), AdcEncoding::Full);
    EXPECT_EQ(adc_encoding_from_ratio(""), AdcEncoding::Full);
    EXPECT_EQ(adc_encoding_from_ratio("22"), AdcEncoding::Full);
    EXPECT_EQ(ratio_of(AdcEncoding::Delta), "2");
    EXPECT_EQ(ratio_of(AdcEncoding::Full), "1");
}

TEST(AdcText, OddCountIsWrittenEven)
{
    // dcnt 5001 is stored as 5000, which encodes 5001 readings (indexes 0..5000).
    std::vector<int32_t> r(5002);
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = 1000000 + static_cast<int32_t>(i) * 3;
    // With dcnt 5000, Delta text is 8 + 5000 × 4 = 20008 characters and Full text 5001 × 8 =
    // 40008.
    const int32_t dcnt = even_dcnt(5001);
    EXPECT_EQ(dcnt, 5000);
    EXPECT_EQ(even_dcnt(4), 4);
    EXPECT_EQ(even_dcnt(0), 0);
    std::string text;
    ASSERT_TRUE(encode_adc(r, dcnt, AdcEncoding::Delta, text));
    EXPECT_EQ(text.size(), 8u + 5000u * 4u);
    ASSERT_TRUE(encode_adc(r, dcnt, AdcEncoding::Full, text));
    EXPECT_EQ(text.size(), 5001u * 8u);
    const auto back = decode_adc(text, dcnt, AdcEncoding::Full);
    ASSERT_EQ(back.size(), 5001u);
    EXPECT_EQ(back.back(), r[5000]);
}

TEST(AdcText, RoundTripsBothEncodings)
{
    std::mt19937 rng(7);
    // Steps stay inside the signed 16-bit range, so every difference fits Delta, which
    // adc_fits_delta confirms before both forms are round-tripped.
    std::uniform_int_distribution<int32_t> step(-32768, 32767);
    std::vector<int32_t> r{-8388608};
    for (int i = 0; i < 3000; ++i)
        r.push_back(r.back() + step(rng));
    const auto dcnt = static_cast<int32_t>(r.size()) - 1;
    ASSERT_TRUE(adc_fits_delta(r, dcnt));
    for (AdcEncoding enc : {AdcEncoding::Full, AdcEncoding::Delta}) {
        std::string text;
        ASSERT_TRUE(encode_adc(r, dcnt, enc, text));
        EXPECT_EQ(decode_adc(text, dcnt, enc), r) << ratio_of(enc);
        // A smaller dcnt reads only readings 0..dcnt.
        EXPECT_EQ(decode_adc(text, 9, enc), std::vector<int32_t>(r.begin(), r.begin() + 10));
    }
}

TEST(AdcText, DeltaOnlyHoldsSixteenBitJumps)
{
    // Differences of +32767, -32768 and +1 are exactly at or inside the 16-bit limits; 40000 is
    // not, but a dcnt of 0 checks no difference at all.
    const std::vector<int32_t> ok{0, 32767, -1, 0};  // +32767, -32768, +1
    const std::vector<int32_t> jump{0, 40000};
    EXPECT_TRUE(adc_fits_delta(ok, 3));
    EXPECT_FALSE(adc_fits_delta(jump, 1));
    EXPECT_TRUE(adc_fits_delta(jump, 0));
    std::string text;
    ASSERT_TRUE(encode_adc(ok, 3, AdcEncoding::Delta, text));
    EXPECT_EQ(decode_adc(text, 3, AdcEncoding::Delta), ok);
    // Wrapping sums never overflow into undefined behaviour.
    EXPECT_EQ(decode_adc("7FFFFFFF0001", 1, AdcEncoding::Delta),
              (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
}

TEST(AdcText, DecodingStopsAtFirstBadOrShortGroup)
{
    struct Case {
        const char* text;
        AdcEncoding enc;
        int32_t dcnt;
        std::vector<int32_t> expected;
    };
    // Decoding keeps every reading parsed before the first group with a non-hex character or too
    // few digits; a leading minus sign counts as bad, lower case is accepted, and a dcnt of -1
    // reads nothing.
    const Case cases[] = {
        {"0000000A0000000B0000000C", AdcEncoding::Full, 2, {10, 11, 12}},
        {"0000000a0000000b", AdcEncoding::Full, 1, {10, 11}},          // lower case accepted
        {"0000000A0000000G0000000C", AdcEncoding::Full, 2, {10}},      // bad digit
        {"0000000A0000000B000000", AdcEncoding::Full, 2, {10, 11}},    // short last group
        {"0000000AFFFF0002", AdcEncoding::Delta, 2, {10, 9, 11}},
        {"0000000AFFFF00 2", AdcEncoding::Delta, 2, {10, 9}},
        {"0000000AFFF", AdcEncoding::Delta, 2, {10}},
        {"0000000", AdcEncoding::Full, 2, {}},
        {"-000000A", AdcEncoding::Full, 0, {}},
        {"0000000A0000000B", AdcEncoding::Full, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_adc(c.text, c.dcnt, c.enc), c.expected) << c.text;
}

TEST(AdcText, DecodingIsBoundedByCapacity)
{
    // The text holds five readings more than kAdcCapacity and dcnt asks for 2000001, yet the
    // result stops at the capacity.
    std::string text(8 * (kAdcCapacity + 5), '0');
    EXPECT_EQ(decode_adc(text, 2000000, AdcEncoding::Full).size(), static_cast<std::size_t>(kAdcCapacity));
}

TEST(Renormalisation, ScalesOscillationToZeroTo1799)
{
    std::vector<SamplePair> pairs{{-100, 10}, {0, 20}, {1000, 30}, {-50, 40}};
    // Each value becomes (osc - min) × 1800 / span, truncated, with span = max - min + 10 as shown
    // below.
    ASSERT_TRUE(renormalise_oscillation(pairs));
    // span = 1000 - (-100) + 10 = 1110
    EXPECT_EQ(pairs[0], (SamplePair{0, 10}));
    EXPECT_EQ(pairs[1], (SamplePair{162, 20}));    // 100 * 1800 / 1110 = 162.16
    EXPECT_EQ(pairs[2], (SamplePair{1783, 30}));   // 1100 * 1800 / 1110 = 1783.78
    EXPECT_EQ(pairs[3], (SamplePair{81, 40}));     // 50 * 1800 / 1110 = 81.08

    std::vector<SamplePair> extreme{{-32768, 0}, {32767, 0}};
    ASSERT_TRUE(renormalise_oscillation(extreme));
    // With span 65535 + 10 = 65545, the top value maps to 65535 × 1800 / 65545 = 1799.7, truncated
    // to 1799.
    EXPECT_EQ(extreme[0].osc, 0);
    EXPECT_EQ(extreme[1].osc, 1799);
}

TEST(Renormalisation, OnlyBelow24999Samples)
{
    // 24998 pairs is the longest accepted; at 24999 the call returns false and leaves every value
    // as it was, and an empty vector is refused too.
    std::vector<SamplePair> longest(24998, SamplePair{500, 1});
    longest[0].osc = -500;
    EXPECT_TRUE(renormalise_oscillation(longest));
    EXPECT_EQ(longest[0].osc, 0);

    std::vector<SamplePair> too_long(24999, SamplePair{500, 1});
    too_long[0].osc = -500;
    EXPECT_FALSE(renormalise_oscillation(too_long));
    EXPECT_EQ(too_long[0].osc, -500);
    EXPECT_EQ(too_long[1].osc, 500);

    std::vector<SamplePair> none;
    EXPECT_FALSE(renormalise_oscillation(none));
}

TEST(SignalFilePath, SgaIsPackedAndDecodedWithoutRenormalising)
{
    // A signal file is analysed from its own values: pairs 0..n-2 come back unchanged
    // (low 12 bits), with no rescaling of the oscillation.
    const auto pairs = read_sga(sga_bytes({{2000, 100}, {2100, 120}, {1900, 140}, {5, 160}}));
    const auto s = decode_mdata(pack_mdata(pairs));
    EXPECT_EQ(s.osc, (std::vector<int32_t>{2000, 2100, 1900}));
    EXPECT_EQ(s.press, (std::vector<int32_t>{100, 120, 140}));
}

TEST(HexText, TwoUpperCaseDigitsPerByte)
{
    const uint8_t bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    EXPECT_EQ(to_hex(bytes, 4), "007FA5FF");
    // Characters are encoded by their byte values, '0' being 0x30 and 'A' 0x41; an empty view
    // gives empty text.
    EXPECT_EQ(to_hex(std::string_view("0A")), "3041");
    EXPECT_EQ(to_hex(std::string_view()), "");
}

}  // namespace
}  // namespace tv
