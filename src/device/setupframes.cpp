/*
 * Builds and reads the byte frames of the set-up tool. Integers are read most significant byte
 * first from the calibration reply but written least significant byte first. A write frame is an
 * opcode and a payload, optionally followed by the payload's byte sum and 0x83. Texts go out cut,
 * z-padded and reversed.
 */
#include "device/setupframes.h"

#include "device/blockcommand.h"

#include <algorithm>
#include <cstdlib>

namespace tv {

int32_t read_be32(const QByteArray& b, int at)
{
    // Each byte is taken unsigned before shifting, so a byte of 0x80 or above does not sign-extend
    // into higher bits.
    const uint32_t v = (static_cast<uint32_t>(static_cast<uint8_t>(b.at(at))) << 24)
        | (static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 1))) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 2))) << 8)
        | static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 3)));
    // The cast gives the two's complement value, so FF FF FF FE reads as -2.
    return static_cast<int32_t>(v);
}

void append_le32(QByteArray& out, int32_t value)
{
    const auto u = static_cast<uint32_t>(value);
    // Four bytes; 1 becomes 01 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((u >> shift) & 0xFF));
}

uint8_t byte_sum(const QByteArray& bytes)
{
    unsigned s = 0;
    for (char c : bytes)
        s += static_cast<uint8_t>(c);
    // The carry is discarded; bytes 0xFF and 0x02 sum to 0x01.
    return static_cast<uint8_t>(s & 0xFF);
}

QByteArray wake_up_block()
{
    return block_command(0x0F, QByteArray(kBlockSize - 2, '\x0F'));
}

SetupCalibration SetupCalibration::decode(const QByteArray& reply)
{
    SetupCalibration c;
    // A short reply yields the defaults: scale 3300, gain 1, zero offset 0, calibrated false.
    if (reply.size() < 12)
        return c;
    c.amplification = read_be32(reply, 0);
    c.scale100 = read_be32(reply, 4);
    // llabs on a long long is defined even for the most negative field. A field of -50..50 returns
    // the default scale and zero offset, but amplification and scale100 are already stored.
    if (std::llabs(static_cast<long long>(c.scale100)) < 51)
        return c;
    c.zeroOffset = read_be32(reply, 8);
    // A field of 330000 gives scale 3300.0, and an amplification of 1500 gives gain 1.5.
    c.scale = c.scale100 / 100.0;
    c.gain = c.amplification / 1000.0;
    c.calibrated = true;
    return c;
}

QByteArray padded_text(const QString& text, int length)
{
    // Code page 1251 is what the device keeps; the texts typed here are Latin in practice,
    // and anything else travels as "?" rather than as a multi-byte sequence that would
    // shift every later byte.
    QByteArray bytes = text.left(length).toLatin1();
    // "AB" with length 6 becomes "ABzzzz".
    while (bytes.size() < length)
        bytes.append('z');
    return bytes;
}

QByteArray reversed_padded_text(const QString& text, int length)
{
    QByteArray bytes = padded_text(text, length);
    // So "AB" of length 6 goes out as "zzzzBA".
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

QByteArray calibration_write(int32_t zeroOffset, int32_t scale100, int32_t amplification, const QString& serial,
                             const QString& information, bool checksum)
{
    QByteArray payload;
    append_le32(payload, zeroOffset);
    append_le32(payload, scale100);
    append_le32(payload, amplification);
    // 12 integer bytes plus 6 and 50 text bytes make the 68 bytes the checksum covers.
    payload += reversed_padded_text(serial, kSerialLength);
    payload += reversed_padded_text(information, kInformationLength);
    QByteArray out(1, '\x6E');
    out += payload;
    // Without the checksum the frame is 69 bytes; with it, 71.
    if (checksum) {
        out.append(static_cast<char>(byte_sum(payload)));
        out.append('\x83');
    }
    return out;
}

QByteArray compensation_write(const std::array<int32_t, 4>& values)
{
    QByteArray payload;
    for (int32_t v : values)
        append_le32(payload, v);
    QByteArray out(1, '\x74');
    out += payload;
    // The compensation frame always carries the checksum: 1 + 16 + 2 = 19 bytes.
    out.append(static_cast<char>(byte_sum(payload)));
    out.append('\x83');
    return out;
}

QString composed_information_text(const QString& text, int zero, int minimum, int maximum)
{
    // Zero-filled to the width, so 5 becomes "05"; a value wider than its field is not cut.
    auto field = [](int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); };
    const QChar bar = QLatin1Char('|');
    // Zero 5, minimum 20 and maximum 90 give "text|05|20|90|0115".
    return text + bar + field(zero, 2) + bar + field(minimum, 2) + bar + field(maximum, 2) + bar
        + field(zero + minimum + maximum, 4);
}

} // namespace tv
