#pragma once

#include "devsim/devicememory.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace tv::devsim {

// What the device does with one checked 16-byte block command of the memory protocol.
struct BlockOutcome
{
    QList<QByteArray> replies; // 16-byte frames, each with its checksum
    QByteArray stream;         // the fast transfer: 4 bytes per reading, no framing
    bool endOfWork = false;    // the all-zero block
    bool handled = true;       // false: a code this device does not know
};

class MemoryBlockHandler
{
public:
    explicit MemoryBlockHandler(DeviceMemory& memory);

    // The frame's checksum has been checked by the caller.
    BlockOutcome handle(const QByteArray& frame, const QDateTime& now = QDateTime::currentDateTime());

    int selectedPatient() const { return m_patient; }
    int selectedMeasurement() const { return m_measurement; }

private:
    QByteArray reply(std::uint8_t code) const;
    BlockOutcome directory(int frameNumber);
    BlockOutcome patientPart(int p, int part);
    BlockOutcome loadFrame(const QByteArray& frame);
    BlockOutcome selectMeasurement(int p, int m);
    const StoredMeasurement* selected() const;
    DevicePatient* patientAt(int p);

    DeviceMemory& m_memory;
    int m_patient = 0;     // 1-based, 0 none
    int m_measurement = 0; // 1-based, 0 none
    QList<QByteArray> m_loadFrames;
    QDateTime m_lastLoadFrame;
};

} // namespace tv::devsim
