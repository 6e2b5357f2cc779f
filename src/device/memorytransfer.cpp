/*
 * Talks to the device's memory over a ByteStream: DeviceMemoryLink sends block_command frames and
 * collects replies cut into kBlockSize blocks, or raw bytes in single-byte mode for the fast
 * transfer. Every wait runs a nested event loop woken at least every 10 ms, so Back (cancel) and
 * time limits are checked between arrivals. readDirectory reads scale, patient count and ids, then
 * the records of patients not yet known; write_to_pc then inserts new patients and reads each
 * measurement through readMeasurement into a sink. Free functions build the frames that load a
 * patient or the server settings.
 */
#include "device/memorytransfer.h"

#include "device/blockcommand.h"
#include "device/packetcollector.h"

#include "core/textfile.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace tv {

namespace {

// Bytes of a fast transfer past this size are dropped.
constexpr int kFastBufferBytes = 99960;

int u8(const QByteArray& b, int i)
{
    return static_cast<unsigned char>(b.at(i));
}

// Little-endian: bytes 0x34, 0x12 give 0x1234.
int le16(const QByteArray& b, int i)
{
    return u8(b, i) | (u8(b, i + 1) << 8);
}

int32_t le32(const QByteArray& b, int i)
{
    const uint32_t v = static_cast<uint32_t>(u8(b, i)) | (static_cast<uint32_t>(u8(b, i + 1)) << 8)
                       | (static_cast<uint32_t>(u8(b, i + 2)) << 16) | (static_cast<uint32_t>(u8(b, i + 3)) << 24);
    return static_cast<int32_t>(v);
}

// Clamps before narrowing, so 300 gives 255 and -5 gives 0.
char byte(int v)
{
    return static_cast<char>(static_cast<uint8_t>(std::clamp(v, 0, 255)));
}

// Non-finite values give 0; 70.6 gives 71.
char rounded(double v)
{
    return std::isfinite(v) ? byte(static_cast<int>(std::lround(v))) : 0;
}

QByteArray bytes2(char a, char b)
{
    QByteArray out;
    out += a;
    out += b;
    return out;
}

// `count` bytes of `text` from `from`; past its end `pad`.
QByteArray slice(const QByteArray& text, int from, int count, char pad = 0)
{
    QByteArray out(count, pad);
    for (int i = 0; i < count && from + i < text.size(); ++i)
        out[i] = text[from + i];
    return out;
}

// The limit is in encoded bytes, not characters.
QByteArray device_bytes(const QString& text, int maxLength)
{
    return encode_cp1251(text).left(maxLength);
}

}  // namespace

// With cutAtControl everything from the first control character on is dropped; otherwise control
// characters become spaces. The bytes are decoded as windows-1251 when that decoder exists, else
// as Latin-1, and trimmed.
QString device_text(const QByteArray& bytes, bool cutAtControl)
{
    QByteArray b = bytes;
    if (cutAtControl) {
        const auto control = std::find_if(b.begin(), b.end(), [](char c) { return static_cast<uint8_t>(c) < 32; });
        b.truncate(static_cast<int>(control - b.begin()));
    }
    for (char& c : b)
        if (static_cast<uint8_t>(c) < 32)
            c = ' ';
    QStringDecoder decoder("windows-1251");
    QString text = decoder.isValid() ? decoder.decode(b) : QString::fromLatin1(b);
    return text.trimmed();
}

// Lists patients whose trimmed AWP code sorts at or before "0" (an empty code included) and those
// whose self-control start is invalid or earlier than the fixed cut-off date; an empty result
// means nothing blocks the load.
QString device_load_problems(const std::vector<DeviceLoadCandidate>& patients)
{
    QStringList noAwp, noPeriod;
    for (const DeviceLoadCandidate& p : patients) {
        if (p.awp.trimmed().compare(QLatin1String("0")) <= 0)
            noAwp.append(p.name);
        if (!p.selfControlStart.isValid() || p.selfControlStart < QDate(2011, 1, 1))
            noPeriod.append(p.name);
    }
    QStringList parts;
    if (!noAwp.isEmpty())
        parts.append(QStringLiteral("Set AWP code in requisites and patient cards:\n") + noAwp.join(QLatin1Char('\n')));
    if (!noPeriod.isEmpty())
        parts.append(QStringLiteral("Set self-control period in patient cards:\n") + noPeriod.join(QLatin1Char('\n')));
    return parts.join(QStringLiteral("\n\n"));
}

// Seven frames with code 0x01: the numeric data, the 28-byte space-padded name in two halves, the
// 30-byte nul-padded id in two 14-byte halves, then the id's last two bytes with critical values
// and norms, and finally 13 bytes of the AWP code. The birth day is 0 when the age is unknown.
QList<QByteArray> patient_load_frames(const DeviceLoadPatient& p)
{
    const DevicePatientRecord& r = p.record;
    const QByteArray name = device_bytes(r.name, 28).leftJustified(28, ' ');
    const QByteArray id = device_bytes(r.id, 30).leftJustified(30, '\0');
    const int birth = p.ageKnown ? std::clamp(r.birthDay, 0, 0xFFFF) : 0;
    const int toAdd = std::clamp(p.transfersToAdd, 0, 0xFFFF);

    QByteArray f1;
    f1 += byte(r.height);
    f1 += rounded(p.weight);
    f1 += byte(r.sex == 1 ? 1 : 0);
    f1 += byte(birth >> 8);  // high byte first here, unlike the directory
    f1 += byte(birth & 0xFF);
    for (int v : r.alarm)
        f1 += byte(v);
    f1 += byte(toAdd >> 8);
    f1 += byte(toAdd & 0xFF);

    QByteArray f6 = slice(id, 28, 2);
    f6 += byte(r.critical[0]);
    f6 += byte(r.critical[1]);
    for (double v : p.norms)
        f6 += rounded(v);
    for (int i = 2; i < 6; ++i)
        f6 += byte(r.critical[static_cast<size_t>(i)]);

    const QByteArray awp = device_bytes(r.awp, 14).leftJustified(14, ' ');
    return {block_command(0x01, f1),
            block_command(0x01, slice(name, 0, 14)),
            block_command(0x01, slice(name, 14, 14)),
            block_command(0x01, slice(id, 0, 14)),
            block_command(0x01, slice(id, 14, 14)),
            block_command(0x01, f6),
            block_command(0x01, slice(awp, 0, 13))};
}

// Six frames with code 0x0B, each starting with its part number 0..5. Part 0 holds the port low
// byte first and host bytes 0..10; parts 1 and 2 hold host bytes 11..36; parts 3 to 5 hold the 39
// APN bytes, 13 each, with short text padded by 0.
QList<QByteArray> server_parameter_frames(int port, const QString& host, const QString& apn)
{
    const QByteArray h = device_bytes(host, 37);
    const QByteArray a = device_bytes(apn, 39);
    QList<QByteArray> frames;
    QByteArray p0;
    p0 += byte(0);
    p0 += byte(port & 0xFF);
    p0 += byte((port >> 8) & 0xFF);
    p0 += slice(h, 0, 11);
    frames.append(block_command(0x0B, p0));
    for (int part = 1; part <= 2; ++part)
        frames.append(block_command(0x0B, byte(part) + slice(h, 11 + 13 * (part - 1), 13)));
    for (int part = 3; part <= 5; ++part)
        frames.append(block_command(0x0B, byte(part) + slice(a, 13 * (part - 3), 13)));
    return frames;
}

DeviceMemoryLink::DeviceMemoryLink(ByteStream* stream, int portType, QObject* parent)
    : QObject(parent)
    , m_stream(stream)
    , m_portType(portType)
{
    // Replies reach the link only through this connection.
    connect(m_stream, &ByteStream::bytesArrived, this, &DeviceMemoryLink::onBytes);
}

// Only sets the flag; the next check in waitUntil consumes it.
void DeviceMemoryLink::cancel()
{
    m_cancel = true;
}

// Single-byte mode appends raw bytes up to the fast buffer size; otherwise whole blocks become
// replies and a partial block waits in m_input for the rest.
void DeviceMemoryLink::onBytes(const QByteArray& bytes)
{
    if (m_singleByte) {
        const int room = kFastBufferBytes - static_cast<int>(m_bytes.size());
        m_bytes.append(bytes.left(std::max(room, 0)));
        return;
    }
    m_input.append(bytes);
    while (m_input.size() >= kBlockSize) {
        m_replies.append(m_input.left(kBlockSize));
        m_input.remove(0, kBlockSize);
    }
}

void DeviceMemoryLink::send(const QByteArray& frame)
{
    if (m_stream->isOpen())
        m_stream->write(frame);
}

void DeviceMemoryLink::resetReplies()
{
    m_replies.clear();
}

void DeviceMemoryLink::log(const QString& text)
{
    const QString line = QString::number(++m_logNumber) + QLatin1Char(' ') + text;
    m_log.append(line);
    emit logLine(line);
}

// Each pass checks cancel, then done, then the time left, then waits in a nested loop that quits
// on any arrival or after at most 10 ms. Cancelling clears all buffers.
DeviceMemoryLink::Wait DeviceMemoryLink::waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Back wins over a reply that came with it.
        if (m_cancel) {
            // Back: the operation is abandoned with a clean input.
            m_cancel = false;
            m_input.clear();
            m_bytes.clear();
            resetReplies();
            return Wait::Cancelled;
        }
        if (done())
            return Wait::Done;
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        QEventLoop loop;
        QTimer poll;
        poll.setSingleShot(true);
        connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(m_stream, &ByteStream::bytesArrived, &loop, &QEventLoop::quit);
        poll.start(static_cast<int>(std::min<qint64>(left, 10)));
        loop.exec();
    }
}

// The delay is scaled by m_pauseScale with at least 1 ms; only a cancellation is reported, an
// expired pause counts as Done.
DeviceMemoryLink::Wait DeviceMemoryLink::pause(int ms)
{
    const int scaled = std::max(1, static_cast<int>(std::lround(ms * m_pauseScale)));
    return waitUntil([] { return false; }, scaled) == Wait::Cancelled ? Wait::Cancelled : Wait::Done;
}

DeviceMemoryLink::Result DeviceMemoryLink::fail(Wait w, const QString& what)
{
    if (w == Wait::Cancelled) {
        m_problem = QStringLiteral("Cancelled");
        return Result::Cancelled;
    }
    m_problem = QStringLiteral("The device stopped answering (%1)").arg(what);
    return Result::NoAnswer;
}

// Replies are cleared before the frame goes out, so only an answer to this frame counts; the last
// reply is taken after at most m_silenceLimitMs.
DeviceMemoryLink::Result DeviceMemoryLink::request(uint8_t code, const QByteArray& parameters, QByteArray& reply)
{
    resetReplies();
    send(block_command(code, parameters));
    const Wait w = waitUntil([this] { return !m_replies.isEmpty(); }, m_silenceLimitMs);
    if (w != Wait::Done)
        return fail(w, QStringLiteral("command 0x%1").arg(code, 2, 16, QLatin1Char('0')));
    reply = m_replies.last();
    return Result::Done;
}

// Opens the stream if needed. The device is present when byte 1 of its reply is 1; a timeout
// closes the stream, a cancellation leaves it open.
bool DeviceMemoryLink::presenceCheck()
{
    if (!m_stream->isOpen() && !m_stream->open())
        return false;
    m_singleByte = false;
    pause(20 + 2 * kTickMs);
    resetReplies();
    send(identification_probe());
    pause(m_portType == 2 ? 60 : 40);
    // Ten polls of a tick and 10 ms each.
    const Wait w = waitUntil([this] { return !m_replies.isEmpty(); }, 10 * (kTickMs + 10));
    if (w == Wait::Done) {
        const bool ok = u8(m_replies.last(), 1) == 1;
        log(ok ? QStringLiteral("ack ok") : QStringLiteral("ack data wrong"));
        resetReplies();
        return ok;
    }
    if (w == Wait::TimedOut) {
        log(QStringLiteral("ack timeout"));
        m_stream->close();
    }
    return false;
}

// Year low byte first, then month, day, hour, minute and second; no reply is awaited.
void DeviceMemoryLink::setClock(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray p;
    p += byte(d.year() & 0xFF);
    p += byte(d.year() >> 8);
    p += byte(d.month());
    p += byte(d.day());
    p += byte(t.hour());
    p += byte(t.minute());
    p += byte(t.second());
    send(block_command(0x0A, p));
}

// From the button each frame is followed by 100 ms; otherwise by 10 ms, plus two ticks after parts
// 0, 2, 3 and 4.
void DeviceMemoryLink::writeServerParameters(int port, const QString& host, const QString& apn, bool fromButton)
{
    const QList<QByteArray> frames = server_parameter_frames(port, host, apn);
    for (int part = 0; part < frames.size(); ++part) {
        send(frames[part]);
        if (fromButton)
            pause(100);
        else
            pause(10 + (part == 0 || part == 2 || part == 3 || part == 4 ? 2 * kTickMs : 0));
    }
}

// Any failed request returns at once and leaves both lists partly filled; isKnown may fill a known
// patient's name and skips reading its record.
DeviceMemoryLink::Result DeviceMemoryLink::readDirectory(std::vector<DeviceDirectoryEntry>& entries,
                                                         std::vector<DevicePatientRecord>& records,
                                                         const std::function<bool(const QString&, QString&)>& isKnown)
{
    entries.clear();
    records.clear();
    m_input.clear();
    m_singleByte = false;
    QByteArray reply;
    if (Result r = request(0x11, QByteArray(2, '\0'), reply); r != Result::Done)
        return r;
    // The 0x11 reply holds the scale times 100 from byte 1 and the zero offset from byte 5.
    m_scale = le32(reply, 1) / 100.0;
    m_zeroOffset = le32(reply, 5);

    if (Result r = request(0x07, {}, reply); r != Result::Done)
        return r;
    // The count is read only when the reply starts with 7; otherwise it is 0.
    const int count = u8(reply, 0) == 7 ? le16(reply, 1) : 0;
    // Checked before any per-patient request, so no directory is read at all.
    if (count > kDeviceMaxPatients) {
        m_problem = QStringLiteral("The device reports %1 patients; it can hold at most %2, so its memory is not read")
                        .arg(count)
                        .arg(kDeviceMaxPatients);
        return Result::Refused;
    }
    for (int p = 1; p <= count; ++p) {
        QByteArray frames[3];
        // Each patient's directory entry takes three frames, numbered 3(p-1)+k.
        for (int k = 0; k < 3; ++k)
            if (Result r = request(0x04, QByteArray(1, byte(3 * (p - 1) + k)), frames[k]); r != Result::Done)
                return r;
        DeviceDirectoryEntry e;
        e.measurements = u8(frames[0], 1);
        e.id = device_text(frames[0].mid(2, 13) + frames[1].mid(1, 14) + frames[2].mid(1, 3), true);
        entries.push_back(e);
    }
    for (int p = 1; p <= count; ++p) {
        DeviceDirectoryEntry& e = entries[static_cast<size_t>(p - 1)];
        if (isKnown && isKnown(e.id, e.name))
            continue;
        QByteArray part[7];
        for (int k = 0; k <= 6; ++k)
            if (Result r = request(0x08, bytes2(byte(p), byte(k)), part[k]); r != Result::Done)
                return r;
        DevicePatientRecord rec;
        rec.height = u8(part[0], 1);
        rec.weight = u8(part[0], 2);
        rec.sex = u8(part[0], 3);
        // Low byte first here, unlike patient_load_frames.
        rec.birthDay = le16(part[0], 4);
        for (int i = 0; i < 6; ++i) {
            rec.alarm[static_cast<size_t>(i)] = u8(part[0], 6 + i);
            rec.critical[static_cast<size_t>(i)] = u8(part[5], 3 + i);
        }
        rec.id = device_text(part[1].mid(1, 14) + part[2].mid(1, 14) + part[3].mid(1, 2), true);
        rec.name = device_text(part[3].mid(3, 12) + part[4].mid(1, 14) + part[5].mid(1, 2), true);
        rec.awp = device_text(part[6].mid(1, 13), false);
        // The directory's id is the one the measurements are filed under.
        rec.id = e.id;
        e.isNew = true;
        e.name = rec.name;
        records.push_back(rec);
    }
    return Result::Done;
}

// Frames go out 20 ms apart for port types below 2, else 250 ms. Replies are cleared before the
// last frame, so only its answer is checked, and a first byte of 1 means accepted.
DeviceMemoryLink::Result DeviceMemoryLink::loadPatient(const DeviceLoadPatient& p)
{
    const QList<QByteArray> frames = patient_load_frames(p);
    const int gap = m_portType < 2 ? 20 : 250;
    for (int i = 0; i < frames.size(); ++i) {
        if (i == frames.size() - 1) {
            resetReplies();
            m_singleByte = false;
        }
        send(frames[i]);
        if (pause(gap) == Wait::Cancelled)
            return fail(Wait::Cancelled, QString());
    }
    const Wait w = waitUntil([this] { return !m_replies.isEmpty(); }, m_silenceLimitMs);
    if (w != Wait::Done)
        return fail(w, QStringLiteral("loading a patient"));
    if (u8(m_replies.last(), 0) != 1) {
        log(QStringLiteral("err data[0]"));
        m_problem = QStringLiteral("Error");
        return Result::Refused;
    }
    return Result::Done;
}

// If skip accepts the id, the result is Done with only the header and id filled and no readings.
DeviceMemoryLink::Result DeviceMemoryLink::readMeasurement(int p, int m, bool fast, DeviceMeasurement& out,
                                                           const std::function<bool(const QString&)>& skip)
{
    out = DeviceMeasurement{};
    m_singleByte = false;
    QByteArray head;
    if (Result r = request(0x03, bytes2(byte(p), byte(m)), head); r != Result::Done)
        return r;
    // Header: reading count at bytes 1-2, control mark at 6, date and time at 7-12, rate at 13.
    out.readingCount = le16(head, 1);
    out.controlMark = u8(head, 6);
    out.time = QDateTime(QDate(le16(head, 7), u8(head, 9), u8(head, 10)), QTime(u8(head, 11), u8(head, 12)));
    out.rate = u8(head, 13);

    QByteArray id;
    for (int k = 1; k <= 3; ++k) {
        m_input.clear();
        QByteArray part;
        if (Result r = request(0x10, bytes2(byte(k), byte(m)), part); r != Result::Done)
            return r;
        id += part.mid(1, std::min(14, 30 - 14 * (k - 1)));
    }
    out.id = device_text(id, true);
    if (skip && skip(out.id))
        return Result::Done;

    const int n = out.readingCount;
    if (n > kDeviceMaxReadings) {
        m_problem = QStringLiteral("Measurement %1 of patient %2 has %3 readings; at most %4 can be transferred, so it "
                                   "is not stored")
                        .arg(m)
                        .arg(p)
                        .arg(n)
                        .arg(kDeviceMaxReadings);
        return Result::Refused;
    }

    if (fast) {
        m_bytes.clear();
        m_input.clear();
        m_singleByte = true;
        send(block_command(0x0C, bytes2(byte(3), byte(m))));
        // For n = 1000 the loop waits for 3988 bytes, then at most two ticks for all 4000;
        // readings still missing are stored as 0.
        const int need = std::max(0, 4 * n - 12);
        int reported = 0;
        int lastSize = 0;
        Wait w = Wait::Done;
        while (m_bytes.size() < need) {
            w = waitUntil([&] { return m_bytes.size() != lastSize || m_bytes.size() >= need; }, m_silenceLimitMs);
            if (w != Wait::Done)
                break;
            lastSize = static_cast<int>(m_bytes.size());
            // Progress is emitted each time the byte count crosses a multiple of 400 bytes, that
            // is every 100 readings.
            if (lastSize / 400 != reported / 400) {
                reported = lastSize;
                emit readingsProgress(lastSize / 4, n);
            }
        }
        if (w == Wait::Done)  // the last readings follow at once
            waitUntil([&] { return m_bytes.size() >= 4 * n; }, 2 * kTickMs);
        m_singleByte = false;
        if (w != Wait::Done)
            return fail(w, QStringLiteral("fast transfer after %1 of %2 readings").arg(m_bytes.size() / 4).arg(n));
        out.readings.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            out.readings.push_back(4 * i + 4 <= m_bytes.size() ? le32(m_bytes, 4 * i) : 0);
        emit readingsProgress(n, n);
        return Result::Done;
    }

    // Normal transfer: three readings a block; a block left unanswered is asked again.
    std::vector<int32_t> all;
    all.reserve(static_cast<size_t>(n) + 3);
    // Block b asks for readings 3b to 3b+2; it is resent every m_resendMs and given up after
    // m_silenceLimitMs from its first send. For n = 10, blocks 0 to 3 give 10 readings and 9 are
    // kept.
    for (int b = 0; b <= n / 3 && static_cast<int>(all.size()) < n; ++b) {
        const QByteArray frame = block_command(0x02, bytes2(byte(b >> 8), byte(b & 0xFF)));
        QElapsedTimer silence;
        silence.start();
        resetReplies();
        send(frame);
        for (;;) {
            const Wait w = waitUntil([this] { return !m_replies.isEmpty(); }, m_resendMs);
            if (w == Wait::Done)
                break;
            if (w == Wait::Cancelled || silence.elapsed() >= m_silenceLimitMs)
                return fail(w == Wait::Cancelled ? w : Wait::TimedOut,
                            QStringLiteral("normal transfer after %1 of %2 readings").arg(all.size()).arg(n));
            m_input.clear();
            send(frame);
        }
        const QByteArray r = m_replies.last();
        for (int i = 0; i < 3 && static_cast<int>(all.size()) < n; ++i)
            all.push_back(le32(r, 1 + 4 * i));
        if (b % 100 == 0)
            emit readingsProgress(static_cast<int>(all.size()), n);
    }
    // The last reading of a normal transfer is not used.
    if (!all.empty())
        all.pop_back();
    out.readings = std::move(all);
    emit readingsProgress(n, n);
    return Result::Done;
}

// No reply is checked; each delete is followed by 200 ms.
void DeviceMemoryLink::deletePatients(std::vector<int> positions)
{
    // Last to first, so the positions still to be sent are not shifted.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    for (int p : positions) {
        send(block_command(0x0E, QByteArray(1, byte(p))));
        pause(200);
    }
}

void DeviceMemoryLink::deleteMeasurements(std::vector<int> positions)
{
    // Measurements are sent in ascending order, each followed by 200 ms.
    std::sort(positions.begin(), positions.end());
    for (int p : positions) {
        send(block_command(0x0D, QByteArray(1, byte(p))));
        pause(200);
    }
}

void DeviceMemoryLink::eraseMemory()
{
    send(block_command(0x06));
    pause(500);
}

void DeviceMemoryLink::pressKey(int key)
{
    send(block_command(0x16, QByteArray(1, byte(key))));
    pause(10);
}

// Two all-zero blocks 10 ms apart, then every buffer is cleared for the next operation.
void DeviceMemoryLink::endOfWork()
{
    send(QByteArray(kBlockSize, '\0'));
    pause(10);
    send(QByteArray(kBlockSize, '\0'));
    m_input.clear();
    m_bytes.clear();
    resetReplies();
}

// Positions outside 1..entries are skipped, and a new patient whose insert fails loses its
// measurements. Cancellation or a lost link returns the summary so far; a refused measurement is
// counted and the transfer goes on. Stored readings use the scale and zero offset read by
// readDirectory.
DeviceTransferSummary write_to_pc(DeviceMemoryLink& link, const std::vector<DeviceDirectoryEntry>& entries,
                                  const std::vector<DevicePatientRecord>& records, const std::vector<int>& positions,
                                  bool fast, DeviceMeasurementSink& sink,
                                  const std::function<void(int, int)>& starting)
{
    DeviceTransferSummary s;
    std::map<QString, const DevicePatientRecord*> newRecords;
    for (const DevicePatientRecord& r : records)
        newRecords[r.id] = &r;

    for (int p : positions) {
        if (p < 1 || p > static_cast<int>(entries.size()))
            continue;
        const DeviceDirectoryEntry& e = entries[static_cast<size_t>(p - 1)];
        if (e.isNew) {
            const auto it = newRecords.find(e.id);
            QString problem;
            if (it == newRecords.end() || !sink.insertPatient(*it->second, problem)) {
                s.problems.append(QStringLiteral("Patient %1 was not added: %2").arg(e.id, problem));
                continue;
            }
            ++s.patientsInserted;
        }
        for (int m = 1; m <= e.measurements; ++m) {
            if (starting)
                starting(p, m);
            DeviceMeasurement dm;
            bool present = false;
            // The skip callback also records whether the sink already holds the measurement, so it
            // is counted as skipped rather than stored.
            const auto result = link.readMeasurement(p, m, fast, dm, [&](const QString& idM) {
                present = sink.hasMeasurement(e.id, idM);
                return present;
            });
            if (result == DeviceMemoryLink::Result::Cancelled) {
                s.cancelled = true;
                return s;
            }
            if (result == DeviceMemoryLink::Result::NoAnswer) {
                s.linkLost = true;
                s.problems.append(link.problem());
                return s;
            }
            if (result == DeviceMemoryLink::Result::Refused) {
                ++s.refused;
                s.problems.append(link.problem());
                continue;
            }
            if (present) {
                ++s.skipped;
                continue;
            }
            QString problem;
            if (sink.storeMeasurement(e.id, dm, link.scale(), link.zeroOffset(), problem)) {
                ++s.stored;
            } else {
                ++s.refused;
                s.problems.append(QStringLiteral("Measurement %1 of patient %2 was not stored: %3").arg(dm.id, e.id, problem));
            }
        }
    }
    return s;
}

}  // namespace tv
