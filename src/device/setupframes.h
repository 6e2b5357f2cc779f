#pragma once
// The frames of the set-up tool: the wake-up block, the calibration and compensation writes,
// the calibration reply as the set-up tool reads it and the composed information text.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace tv {

// A signed 32-bit integer, most significant byte first, at `at`.
int32_t read_be32(const QByteArray& bytes, int at);
// Least significant byte first.
void append_le32(QByteArray& out, int32_t value);
// Sum of the bytes modulo 256.
uint8_t byte_sum(const QByteArray& bytes);

// 15 bytes 0x0F and their checksum 0xE1.
QByteArray wake_up_block();

inline constexpr int kSerialLength = 6;
inline constexpr int kInformationLength = 50;

// What the 12-byte reply to 0x6F holds, as the set-up tool takes it: a scale field of
// magnitude below 51 is no calibration (scale 3300, zero offset 0).
struct SetupCalibration
{
    int32_t amplification = 0;
    int32_t scale100 = 0;
    int32_t zeroOffset = 0;
    double scale = 3300.0;
    double gain = 1.0;
    bool calibrated = false;

    static SetupCalibration decode(const QByteArray& reply);
};

// Text cut to `length` and padded with "z": what the device holds once it took the text.
QByteArray padded_text(const QString& text, int length);
// Text cut to `length` and padded with "z", last character first: how the device takes
// its serial number and information text.
QByteArray reversed_padded_text(const QString& text, int length);

// 0x6E, zero offset, scale x 100 and amplification (least significant byte first), the
// serial number and the information text; with `checksum` the sum of those 68 bytes and 0x83.
QByteArray calibration_write(int32_t zeroOffset, int32_t scale100, int32_t amplification, const QString& serial,
                             const QString& information, bool checksum);

// 0x74, the four compensation values (zero at 0 C, scale x 100 at 0 C, reading at 0 C, K),
// the sum of their 16 bytes and 0x83.
QByteArray compensation_write(const std::array<int32_t, 4>& values);

// The information text: the 36-character text, then "|" and the compressor's zero, minimum
// and maximum percentages (two digits) and their sum (four digits), zero-filled.
QString composed_information_text(const QString& text, int zero, int minimum, int maximum);

} // namespace tv
