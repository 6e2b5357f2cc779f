/*
 * Splits the bytes arriving at the simulated device into DeviceCommand records with a
 * byte-at-a-time state machine. feed hands each byte, with one time stamp for the whole read, to
 * feedByte, which first applies the time-outs and then acts by state; start decides from the
 * dialect and the first byte whether a command is complete at once or which state collects the
 * rest. m_code, m_buffer, m_need and m_lastByteMs persist between feed calls, so a command may
 * arrive split across reads; poll has to be called while the line is quiet so that a calibration
 * write sent without checksum is still delivered.
 */
#include "devsim/commandparser.h"

namespace tv::devsim {

namespace {

std::uint8_t sum8(const QByteArray& bytes)
{
    unsigned s = 0;
    for (char c : bytes)
        s += static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(s & 0xFF);
}

} // namespace

// Codes that open a 16-byte frame in the calibrated dialect; the classic dialect never consults
// this list.
bool CommandParser::isBlockCode(std::uint8_t code)
{
    switch (code) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x08:
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
    case 0x16: case 0x19:
        return true;
    default:
        return false;
    }
}

void CommandParser::reset()
{
    m_state = State::Idle;
    m_buffer.clear();
    m_need = 0;
}

QList<DeviceCommand> CommandParser::feed(const QByteArray& bytes, qint64 nowMs)
{
    QList<DeviceCommand> out;
    for (char c : bytes)
        feedByte(static_cast<std::uint8_t>(c), nowMs, out);
    return out;
}

QList<DeviceCommand> CommandParser::poll(qint64 nowMs)
{
    QList<DeviceCommand> out;
    // Because 150 ms is shorter than the 200 ms time-out, a pending 0x6E write completes before it
    // could be dropped; a 0x74 write waiting for its checksum can only be dropped.
    if (m_state == State::WriteChecksum && m_code == 0x6E && nowMs - m_lastByteMs >= UncheckedWriteQuietMs)
        finishWrite(out, false);
    else if (m_state != State::Idle && nowMs - m_lastByteMs > InterByteTimeoutMs)
        reset();
    return out;
}

void CommandParser::finishWrite(QList<DeviceCommand>& out, bool checked)
{
    DeviceCommand cmd;
    cmd.kind = m_code == 0x6E ? DeviceCommand::Kind::CalibrationWrite : DeviceCommand::Kind::CompensationWrite;
    cmd.code = m_code;
    cmd.payload = m_buffer;
    cmd.checked = checked;
    out.append(cmd);
    reset();
}

void CommandParser::feedByte(std::uint8_t b, qint64 nowMs, QList<DeviceCommand>& out)
{
    // Time since the previous byte; in Idle the gap is never looked at, so the initial zero of
    // m_lastByteMs does no harm.
    const qint64 gap = nowMs - m_lastByteMs;
    m_lastByteMs = nowMs;

    if (m_state == State::WriteChecksum && m_code == 0x6E && gap >= UncheckedWriteQuietMs) {
        // The write ended without checksum; this byte is the next command.
        finishWrite(out, false);
    } else if (m_state != State::Idle && gap > InterByteTimeoutMs) {
        reset();
    }

    switch (m_state) {
    case State::Idle:
        start(b, out);
        return;
    case State::Argument:
        m_buffer.append(static_cast<char>(b));
        if (--m_need == 0) {
            DeviceCommand cmd;
            cmd.kind = DeviceCommand::Kind::WithArgument;
            cmd.code = m_code;
            cmd.argument = static_cast<std::uint8_t>(m_buffer[0]);
            // Only the classic 0x22 collects a second argument byte.
            if (m_buffer.size() > 1)
                cmd.argument2 = static_cast<std::uint8_t>(m_buffer[1]);
            out.append(cmd);
            reset();
        }
        return;
    case State::Block:
        m_buffer.append(static_cast<char>(b));
        if (m_buffer.size() == 16) {
            DeviceCommand cmd;
            cmd.code = static_cast<std::uint8_t>(m_buffer[0]);
            cmd.payload = m_buffer;
            // The checksum covers bytes 0..14, the code included, because start put the code into
            // the buffer for blocks.
            const bool ok = sum8(m_buffer.left(15)) == static_cast<std::uint8_t>(m_buffer[15]);
            cmd.kind = ok ? DeviceCommand::Kind::Block : DeviceCommand::Kind::BadBlock;
            out.append(cmd);
            reset();
        }
        return;
    case State::WritePayload:
        m_buffer.append(static_cast<char>(b));
        if (--m_need == 0)
            m_state = State::WriteChecksum;
        return;
    case State::WriteChecksum:
        // For writes the buffer holds only the payload, since start cleared it without storing the
        // code, so the checksum sums just the 68 or 16 payload bytes.
        if (b == sum8(m_buffer)) {
            m_state = State::WriteTerminator;
        } else {
            DeviceCommand cmd;
            cmd.kind = DeviceCommand::Kind::BadWrite;
            cmd.code = m_code;
            out.append(cmd);
            reset();
            // After a bad checksum the next byte is expected to be the terminator: it is swallowed
            // if it is 0x83, and anything else starts a new command.
            m_state = State::SwallowTerminator;
        }
        return;
    case State::WriteTerminator:
        if (b == 0x83) {
            finishWrite(out, true);
        } else {
            DeviceCommand cmd;
            cmd.kind = DeviceCommand::Kind::BadWrite;
            cmd.code = m_code;
            out.append(cmd);
            reset();
            // A wrong terminator byte is not lost: it is treated as the first byte of the next
            // command.
            start(b, out);
        }
        return;
    case State::SwallowTerminator:
        reset();
        if (b != 0x83)
            start(b, out);
        return;
    }
}

void CommandParser::start(std::uint8_t b, QList<DeviceCommand>& out)
{
    m_code = b;
    m_buffer.clear();
    if (m_dialect == Dialect::Classic) {
        if (b == 0x22) {
            m_state = State::Argument;
            m_need = 2;
            return;
        }
        DeviceCommand cmd;
        cmd.code = b;
        out.append(cmd);
        return;
    }
    if (isBlockCode(b)) {
        m_state = State::Block;
        m_buffer.append(static_cast<char>(b));
        return;
    }
    switch (b) {
    case 0x67: case 0x68: case 0x6D: case 0x7C: case 0x83:
        m_state = State::Argument;
        m_need = 1;
        return;
    case 0x6E:
        m_state = State::WritePayload;
        // 68 payload bytes; 0x74 below takes 16.
        m_need = 12 + 6 + 50;
        return;
    case 0x74:
        m_state = State::WritePayload;
        m_need = 16;
        return;
    default: {
        DeviceCommand cmd;
        cmd.code = b;
        out.append(cmd);
        return;
    }
    }
}

} // namespace tv::devsim
