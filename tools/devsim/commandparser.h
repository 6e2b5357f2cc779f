#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace tv::devsim {

// One command as the device's input stage has cut it out of the byte stream.
struct DeviceCommand
{
    enum class Kind {
        Single,            // one byte
        WithArgument,      // code and one byte (0x67, 0x68, 0x6D, 0x7C, 0x83; classic 0x22 has two)
        Block,             // a 16-byte frame with a valid checksum
        BadBlock,          // a 16-byte frame whose checksum is wrong: ignored by the device
        CalibrationWrite,  // 0x6E and its 68 bytes
        CompensationWrite, // 0x74 and its 16 bytes
        BadWrite,          // a write whose checksum or terminator is wrong
    };
    Kind kind = Kind::Single;
    std::uint8_t code = 0;
    std::uint8_t argument = 0;
    std::uint8_t argument2 = 0;
    QByteArray payload; // the frame, or the bytes of a write without code and trailer
    bool checked = true; // a calibration write that came without checksum (older set-up tools)
};

// Cuts commands out of the incoming bytes. The calibrated device mixes single-byte commands,
// commands with an argument, 16-byte block frames and the two calibration writes; the classic
// device has single bytes and 0x22 p v. A command left half-sent for longer than the
// inter-byte time-out is dropped, as a device's receive buffer would be.
class CommandParser
{
public:
    enum class Dialect { Classic, Calibrated };
    static constexpr qint64 InterByteTimeoutMs = 200;
    // A calibration write not followed by its checksum within this time was sent without one.
    static constexpr qint64 UncheckedWriteQuietMs = 150;

    explicit CommandParser(Dialect dialect) : m_dialect(dialect) {}

    QList<DeviceCommand> feed(const QByteArray& bytes, qint64 nowMs);
    // Lets a pending write without checksum complete once the line has been quiet.
    QList<DeviceCommand> poll(qint64 nowMs);
    void reset();

    static bool isBlockCode(std::uint8_t code);

private:
    enum class State { Idle, Argument, Block, WritePayload, WriteChecksum, WriteTerminator, SwallowTerminator };

    void feedByte(std::uint8_t b, qint64 nowMs, QList<DeviceCommand>& out);
    void start(std::uint8_t b, QList<DeviceCommand>& out);
    void finishWrite(QList<DeviceCommand>& out, bool checked);

    Dialect m_dialect;
    State m_state = State::Idle;
    std::uint8_t m_code = 0;
    QByteArray m_buffer;
    int m_need = 0;
    qint64 m_lastByteMs = 0;
};

} // namespace tv::devsim
