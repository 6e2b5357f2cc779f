#pragma once

#include <QByteArray>

#include <cstdint>

namespace tv {

// The 16-byte block command of the device's memory and the port probe: code, 14 parameter
// bytes (unused ones 0), checksum = sum of bytes 0..14 modulo 256.
inline constexpr int kBlockSize = 16;

QByteArray block_command(uint8_t code, const QByteArray& parameters = {});
uint8_t block_checksum(const QByteArray& block);
bool block_checksum_ok(const QByteArray& block);

// The identification probe 0x19 and the check of its reply: byte 0 = 0x19, byte 1 = 0x01.
QByteArray identification_probe();
bool is_identification_reply(const QByteArray& reply);

} // namespace tv
