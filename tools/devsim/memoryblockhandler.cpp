/*
 * Answers the workstation's memory commands against the shared DeviceMemory, one fixed-size frame
 * at a time. handle() dispatches on the frame's first byte and returns a BlockOutcome holding
 * sealed reply frames, a raw stream of readings, or only state changes. Two pieces of state last
 * between calls. The first is the patient and measurement chosen by 0x03, which 0x10, 0x02 and
 * 0x0C read and the delete commands reset. The second is the run of 0x01 frames that make up one
 * patient. Patient and measurement numbers on the wire are 1-based, and long texts travel in fixed
 * slices spread over several frames.
 */
#include "devsim/memoryblockhandler.h"

#include "devsim/blockframe.h"

#include <algorithm>

namespace tv::devsim {

namespace {

// Copies `count` bytes of `text` starting at `from` into the frame at `pos`; past the end
// of the text the frame keeps its zeros.
void putText(QByteArray& frame, int pos, const QByteArray& text, int from, int count)
{
    // Source bytes past the text's end are skipped, so the frame keeps the zeros reply() put
    // there. For example, a 20-byte id copied from offset 14 with count 14 fills 6 bytes and
    // leaves 8 zeros.
    for (int i = 0; i < count; ++i) {
        const int src = from + i;
        if (src < text.size())
            frame[pos + i] = text[src];
    }
}

std::uint8_t byteAt(const QByteArray& frame, int pos)
{
    return static_cast<std::uint8_t>(frame[pos]);
}

} // namespace

MemoryBlockHandler::MemoryBlockHandler(DeviceMemory& memory)
    : m_memory(memory)
{
}

// Every answer starts as a zero-filled frame of BlockFrame::Size with the command code in byte 0;
// callers fill in their fields and seal it before it is sent.
QByteArray MemoryBlockHandler::reply(std::uint8_t code) const
{
    QByteArray frame(BlockFrame::Size, '\0');
    frame[0] = static_cast<char>(code);
    return frame;
}

// Patient numbers are 1-based: 1 is the first element, and 0 or anything past the list gives
// nullptr, which the callers answer with an empty frame.
DevicePatient* MemoryBlockHandler::patientAt(int p)
{
    if (p < 1 || p > static_cast<int>(m_memory.patients.size()))
        return nullptr;
    return &m_memory.patients[static_cast<size_t>(p - 1)];
}

// Checked again on each call, because deletes and loads change the list after 0x03 stored the
// numbers; a selection that no longer fits yields nullptr.
const StoredMeasurement* MemoryBlockHandler::selected() const
{
    if (m_patient < 1 || m_patient > static_cast<int>(m_memory.patients.size()))
        return nullptr;
    const auto& list = m_memory.patients[static_cast<size_t>(m_patient - 1)].measurements;
    if (m_measurement < 1 || m_measurement > static_cast<int>(list.size()))
        return nullptr;
    return &list[static_cast<size_t>(m_measurement - 1)];
}

BlockOutcome MemoryBlockHandler::handle(const QByteArray& frame, const QDateTime& now)
{
    BlockOutcome out;
    const std::uint8_t code = byteAt(frame, 0);
    // Seven 0x01 frames make one patient; any other command breaks the sequence.
    if (code != 0x01)
        m_loadFrames.clear();

    switch (code) {
    case 0x00:
        // Only a frame whose every byte is zero ends the work; a 0x00 frame with any other byte
        // set is reported as not handled.
        out.endOfWork = std::all_of(frame.begin(), frame.end(), [](char c) { return c == 0; });
        out.handled = out.endOfWork;
        return out;
    case 0x0F: // wake-up block: nothing to answer
        return out;
    case 0x19: {
        QByteArray r = reply(0x19);
        r[1] = 0x01;
        BlockFrame::seal(r);
        out.replies.append(r);
        return out;
    }
    case 0x0A: {
        const QDate date(BlockFrame::le16(frame, 1), byteAt(frame, 3), byteAt(frame, 4));
        const QTime time(byteAt(frame, 5), byteAt(frame, 6), byteAt(frame, 7));
        // The offset is the sent time minus the host's now, so a device clock one hour ahead
        // stores 3600. An invalid date or time leaves the previous offset in place.
        if (date.isValid() && time.isValid())
            m_memory.clockOffsetSeconds = now.secsTo(QDateTime(date, time));
        return out;
    }
    case 0x0B: {
        // Parts 0..5 are kept whole, command byte included; a part number of 6 or more is dropped.
        const int part = byteAt(frame, 1);
        if (part >= 0 && part < 6)
            m_memory.serverFrames[static_cast<size_t>(part)] = frame;
        return out;
    }
    case 0x11: {
        QByteArray r = reply(0x11);
        // Both calibration values go out little-endian: the scale at byte 1 and the zero offset at
        // byte 5.
        BlockFrame::putLe32(r, 1, m_memory.scale100);
        BlockFrame::putLe32(r, 5, m_memory.zeroOffset);
        BlockFrame::seal(r);
        out.replies.append(r);
        return out;
    }
    case 0x07: {
        QByteArray r = reply(0x07);
        BlockFrame::putLe16(r, 1, static_cast<std::uint16_t>(m_memory.patients.size()));
        BlockFrame::seal(r);
        out.replies.append(r);
        return out;
    }
    case 0x04:
        return directory(byteAt(frame, 1));
    case 0x08:
        return patientPart(byteAt(frame, 1), byteAt(frame, 2));
    case 0x01:
        // The frames carry no number: a sequence left unfinished for a second is forgotten.
        if (m_lastLoadFrame.isValid() && m_lastLoadFrame.msecsTo(now) > 1000)
            m_loadFrames.clear();
        m_lastLoadFrame = now;
        return loadFrame(frame);
    case 0x03:
        return selectMeasurement(byteAt(frame, 1), byteAt(frame, 2));
    case 0x10: {
        const int part = byteAt(frame, 1);
        QByteArray r = reply(0x10);
        // The 30-byte id goes out in three parts of 14, 14 and 2 bytes: part 3 copies min(14, 30 -
        // 28) = 2 bytes from offset 28. With no selection, or for any other part, the frame is
        // empty but still sent.
        if (const StoredMeasurement* m = selected(); m && part >= 1 && part <= 3)
            putText(r, 1, m->id, 14 * (part - 1), std::min(14, 30 - 14 * (part - 1)));
        BlockFrame::seal(r);
        out.replies.append(r);
        return out;
    }
    case 0x02: {
        // The block number is big-endian, unlike the little-endian readings. Block 2 sends
        // readings 6, 7 and 8 at bytes 1, 5 and 9, with zeros past the last reading.
        const int block = (byteAt(frame, 1) << 8) | byteAt(frame, 2);
        QByteArray r = reply(0x02);
        if (const StoredMeasurement* m = selected()) {
            for (int i = 0; i < 3; ++i) {
                const size_t index = static_cast<size_t>(3 * block + i);
                BlockFrame::putLe32(r, 1 + 4 * i, index < m->readings.size() ? m->readings[index] : 0);
            }
        }
        BlockFrame::seal(r);
        out.replies.append(r);
        return out;
    }
    case 0x0C: {
        // The readings go out as raw 4-byte little-endian values in the outcome's stream, with no
        // reply frame; without a selection nothing is sent.
        if (const StoredMeasurement* m = selected()) {
            out.stream.reserve(static_cast<qsizetype>(m->readings.size() * 4));
            for (std::int32_t v : m->readings)
                out.stream.append(BlockFrame::le32Bytes(v));
        }
        return out;
    }
    case 0x06:
        m_memory.patients.clear();
        // The selection is dropped after every delete, since the numbers it holds may now point at
        // another patient or measurement.
        m_patient = m_measurement = 0;
        return out;
    case 0x0D:
        if (DevicePatient* p = patientAt(byteAt(frame, 1)))
            p->measurements.clear();
        m_patient = m_measurement = 0;
        return out;
    case 0x0E: {
        const int p = byteAt(frame, 1);
        // Erasing moves every later patient down by one number.
        if (patientAt(p))
            m_memory.patients.erase(m_memory.patients.begin() + (p - 1));
        m_patient = m_measurement = 0;
        return out;
    }
    case 0x16:
        // Keys are only recorded in the order they arrive; nothing is answered.
        m_memory.keysPressed.push_back(byteAt(frame, 1));
        return out;
    default:
        out.handled = false;
        return out;
    }
}

BlockOutcome MemoryBlockHandler::directory(int frameNumber)
{
    BlockOutcome out;
    // Each patient takes three frames. Frame 7 gives patient 3, slice 1, which carries id bytes
    // 13..26. The first slice also holds the measurement count, capped at 255 to fit one byte.
    const int p = frameNumber / 3 + 1;
    const int k = frameNumber % 3;
    QByteArray r = reply(0x04);
    if (const DevicePatient* patient = patientAt(p)) {
        switch (k) {
        case 0:
            r[1] = static_cast<char>(std::min<size_t>(patient->measurements.size(), 255));
            putText(r, 2, patient->id, 0, 13);
            break;
        case 1:
            putText(r, 1, patient->id, 13, 14);
            break;
        default:
            putText(r, 1, patient->id, 27, 3);
            break;
        }
    }
    BlockFrame::seal(r);
    out.replies.append(r);
    return out;
}

BlockOutcome MemoryBlockHandler::patientPart(int p, int part)
{
    BlockOutcome out;
    QByteArray r = reply(0x08);
    // Seven parts exist, 0..6; an unknown patient or part number still gets an empty sealed frame.
    // The id goes out in slices of 14, 14 and 2 bytes and the name in slices of 12, 14 and 2.
    if (const DevicePatient* patient = patientAt(p)) {
        switch (part) {
        case 0:
            r[1] = static_cast<char>(patient->height);
            r[2] = static_cast<char>(patient->weight);
            r[3] = static_cast<char>(patient->sex);
            BlockFrame::putLe16(r, 4, static_cast<std::uint16_t>(patient->birthDayNumber));
            for (int i = 0; i < 6; ++i)
                r[6 + i] = static_cast<char>(patient->alarm[static_cast<size_t>(i)]);
            break;
        case 1:
            putText(r, 1, patient->id, 0, 14);
            break;
        case 2:
            putText(r, 1, patient->id, 14, 14);
            break;
        case 3:
            putText(r, 1, patient->id, 28, 2);
            putText(r, 3, patient->name, 0, 12);
            break;
        case 4:
            putText(r, 1, patient->name, 12, 14);
            break;
        case 5:
            putText(r, 1, patient->name, 26, 2);
            for (int i = 0; i < 6; ++i)
                r[3 + i] = static_cast<char>(patient->critical[static_cast<size_t>(i)]);
            break;
        case 6:
            putText(r, 1, patient->awp, 0, 13);
            break;
        default:
            break;
        }
    }
    BlockFrame::seal(r);
    out.replies.append(r);
    return out;
}

BlockOutcome MemoryBlockHandler::loadFrame(const QByteArray& frame)
{
    BlockOutcome out;
    m_loadFrames.append(frame);
    // Nothing is answered until the seventh frame. The list is then copied and cleared, so the
    // next patient starts a new sequence.
    if (m_loadFrames.size() < 7)
        return out;

    const QList<QByteArray> f = m_loadFrames;
    m_loadFrames.clear();
    DevicePatient p;
    p.height = byteAt(f[0], 1);
    p.weight = byteAt(f[0], 2);
    p.sex = byteAt(f[0], 3);
    // The workstation sends the birth date high byte first here, unlike the read-back part.
    p.birthDayNumber = (byteAt(f[0], 4) << 8) | byteAt(f[0], 5);
    for (int i = 0; i < 6; ++i)
        p.alarm[static_cast<size_t>(i)] = byteAt(f[0], 6 + i);
    p.transfersToAdd = (byteAt(f[0], 12) << 8) | byteAt(f[0], 13);
    p.name = DeviceMemory::trimmed(f[1].mid(1, 14) + f[2].mid(1, 14));
    p.id = DeviceMemory::trimmed(f[3].mid(1, 14) + f[4].mid(1, 14) + f[5].mid(1, 2));
    // Frame 5 mixes fields: critical values 0 and 1 at bytes 3-4, the six norms at 5..10, and
    // critical values 2..5 at 11..14.
    p.critical[0] = byteAt(f[5], 3);
    p.critical[1] = byteAt(f[5], 4);
    for (int i = 0; i < 6; ++i)
        p.norms[static_cast<size_t>(i)] = byteAt(f[5], 5 + i);
    for (int i = 0; i < 4; ++i)
        p.critical[static_cast<size_t>(2 + i)] = byteAt(f[5], 11 + i);
    p.awp = DeviceMemory::trimmed(f[6].mid(1, 13));

    QByteArray r = reply(0x01);
    auto same = std::find_if(m_memory.patients.begin(), m_memory.patients.end(),
                             [&p](const DevicePatient& q) { return q.id == p.id; });
    // A refusal is reported by clearing the reply's code byte to 0. The id match is looked up
    // first, so a known patient is refreshed even when memory already holds MaxPatients.
    if (p.id.isEmpty()) {
        r[0] = 0; // a patient without an id cannot be found again
    } else if (same != m_memory.patients.end()) {
        // Loading a known patient again refreshes the card and keeps the measurements.
        p.measurements = std::move(same->measurements);
        *same = std::move(p);
    } else if (static_cast<int>(m_memory.patients.size()) >= DeviceMemory::MaxPatients) {
        r[0] = 0; // memory full
    } else {
        m_memory.patients.push_back(std::move(p));
    }
    BlockFrame::seal(r);
    out.replies.append(r);
    return out;
}

BlockOutcome MemoryBlockHandler::selectMeasurement(int p, int m)
{
    BlockOutcome out;
    // The numbers are stored even when they select nothing, so 0x10, 0x02 and 0x0C answer empty
    // until a valid selection is made.
    m_patient = p;
    m_measurement = m;
    QByteArray r = reply(0x03);
    if (const StoredMeasurement* sm = selected()) {
        // Reply layout: the reading count at byte 1, the control mark at 6 and the year at 7-8.
        // Month, day, hour and minute follow, and the compression rate sits at 13; seconds are not
        // sent.
        BlockFrame::putLe16(r, 1, static_cast<std::uint16_t>(sm->readings.size()));
        r[6] = static_cast<char>(sm->controlMark);
        BlockFrame::putLe16(r, 7, static_cast<std::uint16_t>(sm->time.date().year()));
        r[9] = static_cast<char>(sm->time.date().month());
        r[10] = static_cast<char>(sm->time.date().day());
        r[11] = static_cast<char>(sm->time.time().hour());
        r[12] = static_cast<char>(sm->time.time().minute());
        r[13] = static_cast<char>(sm->rate);
    }
    BlockFrame::seal(r);
    out.replies.append(r);
    return out;
}

} // namespace tv::devsim
