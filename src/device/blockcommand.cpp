/*
 * Builds and checks the device's 16-byte blocks: a code byte, up to 14 parameter bytes and a
 * checksum byte that sums bytes 0..14.
 */
#include "device/blockcommand.h"

namespace tv {

uint8_t block_checksum(const QByteArray& block)
{
    unsigned sum = 0;
    // A shorter block sums only the bytes it has, and byte 15 is never summed.
    for (int i = 0; i < 15 && i < block.size(); ++i)
        sum += static_cast<uint8_t>(block.at(i));
    return static_cast<uint8_t>(sum & 0xFF);
}

QByteArray block_command(uint8_t code, const QByteArray& parameters)
{
    QByteArray b(kBlockSize, '\0');
    b[0] = static_cast<char>(code);
    // Parameter bytes past the fourteenth are dropped, and missing ones stay 0.
    for (int i = 0; i < 14 && i < parameters.size(); ++i)
        b[1 + i] = parameters.at(i);
    b[15] = static_cast<char>(block_checksum(b));
    return b;
}

bool block_checksum_ok(const QByteArray& block)
{
    return block.size() == kBlockSize && static_cast<uint8_t>(block.at(15)) == block_checksum(block);
}

QByteArray identification_probe()
{
    return block_command(0x19);
}

bool is_identification_reply(const QByteArray& reply)
{
    return reply.size() >= kBlockSize && static_cast<uint8_t>(reply.at(0)) == 0x19
        && static_cast<uint8_t>(reply.at(1)) == 0x01;
}

} // namespace tv
