#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>

namespace tv::devsim {

// The 16-byte block frame of the device-memory protocol: byte 0 the code, bytes 1..14 the
// parameters, byte 15 the sum of bytes 0..14 modulo 256. Also the little- and big-endian
// helpers that the replies use (the memory replies are least significant byte first, the
// live calibration reply most significant byte first).
class BlockFrame
{
public:
    static constexpr int Size = 16;

    static QByteArray make(std::uint8_t code, std::initializer_list<std::uint8_t> params = {});
    // Writes the checksum into byte 15 of a 16-byte frame.
    static void seal(QByteArray& frame);
    static std::uint8_t checksum(const QByteArray& frame);
    static bool isValid(const QByteArray& frame);

    static void putLe16(QByteArray& frame, int pos, std::uint16_t value);
    static void putLe32(QByteArray& frame, int pos, std::int32_t value);
    static std::uint16_t le16(const QByteArray& frame, int pos);
    static std::int32_t le32(const QByteArray& frame, int pos);
    static QByteArray be32(std::int32_t value);
    static QByteArray le32Bytes(std::int32_t value);
    static std::int32_t fromBe32(const QByteArray& bytes, int pos);
};

} // namespace tv::devsim
