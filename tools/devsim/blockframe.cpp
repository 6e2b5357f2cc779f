/*
 * Builds, checks and takes apart the 16-byte block frames, and packs and unpacks 32-bit values in
 * either byte order. make fills a zero-padded frame and calls seal, which writes the modulo-256
 * sum from checksum into byte 15; isValid recomputes that sum on a received frame. The byte-order
 * helpers read and write at a given position, and the caller must keep that position plus the
 * value's width inside the array.
 */
#include "devsim/blockframe.h"

namespace tv::devsim {

QByteArray BlockFrame::make(std::uint8_t code, std::initializer_list<std::uint8_t> params)
{
    QByteArray frame(Size, '\0');
    frame[0] = static_cast<char>(code);
    int pos = 1;
    for (std::uint8_t p : params) {
        // Only bytes 1..14 take parameters; any beyond the fourteenth are dropped. Example:
        // make(0x01, {0x02}) gives 01 02, twelve zeros, and checksum 0x03.
        if (pos > 14)
            break;
        frame[pos++] = static_cast<char>(p);
    }
    seal(frame);
    return frame;
}

void BlockFrame::seal(QByteArray& frame)
{
    // Pads a short frame with zeros or cuts a long one to 16 bytes before summing, so byte 15
    // always exists.
    frame.resize(Size);
    frame[15] = static_cast<char>(checksum(frame));
}

std::uint8_t BlockFrame::checksum(const QByteArray& frame)
{
    unsigned sum = 0;
    // Stops at the frame's end, so a frame shorter than 15 bytes sums only the bytes it has.
    for (int i = 0; i < 15 && i < frame.size(); ++i)
        sum += static_cast<std::uint8_t>(frame[i]);
    return static_cast<std::uint8_t>(sum & 0xFF);
}

bool BlockFrame::isValid(const QByteArray& frame)
{
    return frame.size() == Size && checksum(frame) == static_cast<std::uint8_t>(frame[15]);
}

void BlockFrame::putLe16(QByteArray& frame, int pos, std::uint16_t value)
{
    frame[pos] = static_cast<char>(value & 0xFF);
    frame[pos + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void BlockFrame::putLe32(QByteArray& frame, int pos, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        frame[pos + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::uint16_t BlockFrame::le16(const QByteArray& frame, int pos)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[pos])
                                      | (static_cast<std::uint8_t>(frame[pos + 1]) << 8));
}

std::int32_t BlockFrame::le32(const QByteArray& frame, int pos)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(frame[pos + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

QByteArray BlockFrame::be32(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((u >> (8 * (3 - i))) & 0xFF);
    return out;
}

QByteArray BlockFrame::le32Bytes(std::int32_t value)
{
    QByteArray out(4, '\0');
    putLe32(out, 0, value);
    return out;
}

std::int32_t BlockFrame::fromBe32(const QByteArray& bytes, int pos)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u = (u << 8) | static_cast<std::uint8_t>(bytes[pos + i]);
    return static_cast<std::int32_t>(u);
}

} // namespace tv::devsim
