/*
 * Runs the device panel's operations over a serial link to the device's memory. ensureLink builds
 * the port stream and the DeviceMemoryLink on it, and every later operation goes through that
 * link. Each operation refuses to start while another holds m_busy, sets that flag through
 * BusyScope, and checks that the device answers before sending anything. The directory read into
 * m_entries, with m_ticked kept parallel to it, is what the ticked rows, the transfer, the
 * deletions and listTexts work on. onReadings and the lambdas in writeToPc turn the link's reading
 * counts into the progress panel's numbers and its time estimate.
 */
#include "screens/devicepanellogic.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/tbmarks.h"
#include "db/tdbform.h"
#include "device/portmap.h"
#include "device/serialportstream.h"
#include "screens/devicetransferstore.h"

#include <QSqlQuery>
#include <cmath>

namespace tv {

namespace {

// Raised, through translate, both when the port cannot be opened and when the device fails its
// presence check.
const char* const kNoAnswer = "Check connection, power and port number";

// Marks the panel busy for one operation, so Back cancels it instead of closing the port
// under it.
class BusyScope {
public:
    // Sets the flag and emits changed so the view sees the busy state. The destructor clears it on
    // every return path, early failures included.
    BusyScope(bool& busy, DevicePanelLogic& logic)
        : m_busy(busy)
        , m_logic(logic)
    {
        m_busy = true;
        emit m_logic.changed();
    }
    ~BusyScope()
    {
        m_busy = false;
        emit m_logic.changed();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
    DevicePanelLogic& m_logic;
};

}

DevicePanelLogic::DevicePanelLogic(Tdbform& db, TOptionData& options, Selections& selections, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_opt(options)
    , m_selections(selections)
{
}

DevicePanelLogic::~DevicePanelLogic() = default;

void DevicePanelLogic::setPauseScale(double scale)
{
    m_pauseScale = scale;
    if (m_link)
        m_link->setPauseScale(scale);
}

void DevicePanelLogic::setSilenceLimitMs(int ms)
{
    m_silenceLimitMs = ms;
    if (m_link)
        m_link->setSilenceLimitMs(ms);
}

bool DevicePanelLogic::portOpen() const
{
    return m_stream && m_stream->isOpen();
}

bool DevicePanelLogic::ensureLink()
{
    const QString path = PortMap::resolve(m_opt.Port, m_opt.PortPath);
    // devtype 1 talks at 57600 baud, and every other type at 115200.
    const int baud = m_opt.devtype == 1 ? 57600 : 115200;
    if (m_stream && m_stream->isOpen())
        return true;
    // The settings may have named another port since the last time.
    if (!m_stream || m_stream->path() != path || m_stream->baud() != baud) {
        // The link holds a raw pointer to the stream, so it is dropped before the old stream is
        // replaced and never points to a destroyed stream.
        m_link.reset();
        m_stream = std::make_unique<SerialPortStream>(path, baud);
        m_link = std::make_unique<DeviceMemoryLink>(m_stream.get(), m_opt.devtype);
        m_link->setPauseScale(m_pauseScale);
        m_link->setSilenceLimitMs(m_silenceLimitMs);
        // Each log line refreshes the view, which reads serviceLog through changed.
        connect(m_link.get(), &DeviceMemoryLink::logLine, this, &DevicePanelLogic::changed);
        // This connection is made before the one in writeToPc, so Qt calls onReadings first for
        // each progress report, and m_readingsBefore does not yet include the measurement that has
        // just finished.
        connect(m_link.get(), &DeviceMemoryLink::readingsProgress, this, &DevicePanelLogic::onReadings);
    }
    // An empty path fails here even though the stream and link were just rebuilt.
    if (path.isEmpty() || !m_stream->open())
        return false;
    m_stream->clearBuffers();
    return true;
}

void DevicePanelLogic::tell(const QString& text)
{
    emit messageRaised(text);
}

// True only when a link exists and passes its presence check; otherwise the no-answer message is
// raised.
bool DevicePanelLogic::present()
{
    if (m_link && m_link->presenceCheck())
        return true;
    tell(translate(kNoAnswer));
    return false;
}

bool DevicePanelLogic::open()
{
    if (m_busy)
        return false;
    if (!ensureLink()) {
        tell(translate(kNoAnswer));
        return false;
    }
    BusyScope busy(m_busy, *this);
    // Presence is checked again after each write, so a device that falls silent stops the sequence
    // and the panel is not marked shown.
    if (!present())
        return false;
    m_link->setClock(QDateTime::currentDateTime());
    if (!present())
        return false;
    m_link->writeServerParameters(m_opt.serverPort, m_opt.serverName, m_opt.serverApn, false);
    if (!present())
        return false;
    m_panelShown = true;
    return true;
}

bool DevicePanelLogic::showToPc()
{
    return readDirectory(List::toPc);
}

bool DevicePanelLogic::showOperations()
{
    return readDirectory(List::operations);
}

bool DevicePanelLogic::readDirectory(List into)
{
    if (m_busy || !m_link)
        return false;
    BusyScope busy(m_busy, *this);
    if (!present())
        return false;
    // Lets the link look up a device patient's id in adpatient. It gives the stored name, or false
    // when the query fails or finds no row.
    const auto known = [this](const QString& id, QString& name) {
        if (!m_db.run_sql(QStringLiteral("SELECT namp FROM `adpatient` WHERE id=?"), true, {id}))
            return false;
        QSqlQuery& q = m_db.query(WorkQuery::temp);
        if (!q.next())
            return false;
        name = q.value(0).toString();
        return true;
    };
    const DeviceMemoryLink::Result r = m_link->readDirectory(m_entries, m_records, known);
    // The ticks are reset to one cleared flag per entry on every outcome, so a row index never
    // reaches past m_entries.
    m_ticked.assign(m_entries.size(), false);
    // On Cancelled, the entries stay as the link left them and m_list keeps its old value.
    if (r == DeviceMemoryLink::Result::Cancelled)
        return false;
    if (r == DeviceMemoryLink::Result::Refused) {
        m_entries.clear();
        m_ticked.clear();
        tell(m_link->problem());
        return false;
    }
    if (r != DeviceMemoryLink::Result::Done) {
        m_entries.clear();
        m_ticked.clear();
        tell(translate("Error on getting device`s patient list"));
        return false;
    }
    // The list is switched only after a complete read.
    m_list = into;
    return true;
}

QStringList DevicePanelLogic::listTexts() const
{
    QStringList texts;
    for (const DeviceDirectoryEntry& e : m_entries)
        texts << e.name + QStringLiteral(", ") + QString::number(e.measurements) + QStringLiteral(" изм.");
    return texts;
}

void DevicePanelLogic::setTicked(int row, bool ticked)
{
    if (row >= 0 && row < static_cast<int>(m_ticked.size()))
        m_ticked[static_cast<size_t>(row)] = ticked;
}

bool DevicePanelLogic::ticked(int row) const
{
    return row >= 0 && row < static_cast<int>(m_ticked.size()) && m_ticked[static_cast<size_t>(row)];
}

// Positions are 1-based, the row index plus one: ticks {false, true, true} give {2, 3}. writeToPc
// subtracts 1 again to index m_entries.
std::vector<int> DevicePanelLogic::tickedPositions(const QString& noneMessage)
{
    std::vector<int> positions;
    for (size_t i = 0; i < m_ticked.size(); ++i)
        if (m_ticked[i])
            positions.push_back(static_cast<int>(i) + 1);
    if (positions.empty())
        tell(noneMessage);
    return positions;
}

// Example: 100 readings in 2000 ms is 50 per second. With 40 left now and 2 measurements to come
// at 80 each, 40 + 160 = 200, which gives 4 s. With 210 readings left, 4.2 rounds up to 5.
// Negative counts count as 0.
int DevicePanelLogic::seconds_left(qint64 elapsedMs, int readingsDone, int readingsLeftNow, int measurementsToCome,
                                   double readingsPerMeasurement)
{
    if (readingsDone <= 0 || elapsedMs <= 0)
        return -1;
    const double perSecond = readingsDone * 1000.0 / static_cast<double>(elapsedMs);
    const double left = std::max(readingsLeftNow, 0) + std::max(measurementsToCome, 0) * readingsPerMeasurement;
    return static_cast<int>(std::ceil(left / perSecond));
}

void DevicePanelLogic::onReadings(int arrived, int total)
{
    // Progress is shown only inside writeToPc, so readings from other operations are ignored.
    if (!m_progress.shown)
        return;
    m_progress.readings = arrived;
    m_progress.readingsTotal = total;
    const int done = m_readingsBefore + arrived;
    // The average readings per finished measurement. Before any measurement has finished, the
    // current measurement's total stands in as the estimate.
    const double perMeasurement =
        m_measurementsRead > 0 ? static_cast<double>(m_readingsBefore) / m_measurementsRead : total;
    m_progress.secondsLeft = seconds_left(m_transferClock.elapsed(), done, total - arrived,
                                          m_progress.measurements - m_progress.measurement, perMeasurement);
    emit changed();
}

bool DevicePanelLogic::writeToPc(bool fast)
{
    // Positions refer to the "To PC" directory, so the transfer runs only while that list is
    // shown.
    if (m_busy || !m_link || m_list != List::toPc)
        return false;
    const std::vector<int> positions = tickedPositions(translate("Choose patients in device"));
    if (positions.empty())
        return false;
    bool changedRows = false;
    {
        BusyScope busy(m_busy, *this);
        if (!present())
            return false;
        // What the transfer meets must not become the rate of the next live measurement.
        const int keptRate = m_opt.Rate;
        m_progress = Progress{};
        m_progress.shown = true;
        m_progress.patients = static_cast<int>(positions.size());
        // The progress total is the sum of the ticked entries' measurement counts.
        for (int p : positions)
            m_progress.measurements += m_entries[static_cast<size_t>(p - 1)].measurements;
        m_readingsBefore = 0;
        m_measurementsRead = 0;
        m_transferClock.start();
        emit changed();

        DeviceTransferStore store(m_db, m_opt);
        int lastPosition = -1;
        bool counted = true; // the measurement in work has been added to the pace
        // Called as each measurement starts. The patient counter advances only when the position
        // changes; the second argument is unused.
        const auto starting = [&](int position, int) {
            if (position != lastPosition) {
                lastPosition = position;
                ++m_progress.patient;
            }
            ++m_progress.measurement;
            m_progress.readings = 0;
            m_progress.readingsTotal = 0;
            counted = false;
            emit changed();
        };
        // Adds a measurement's readings to the pace once, when its last reading arrives. counted
        // stops a repeated final report from adding them twice.
        auto finished = connect(m_link.get(), &DeviceMemoryLink::readingsProgress, this, [&](int arrived, int total) {
            if (!counted && arrived >= total) {
                counted = true;
                m_readingsBefore += total;
                ++m_measurementsRead;
            }
        });
        m_lastTransfer = write_to_pc(*m_link, m_entries, m_records, positions, fast, store, starting);
        // The connection captures locals by reference, so it must be removed before this scope
        // ends.
        disconnect(finished);
        m_opt.Rate = keptRate;
        changedRows = m_lastTransfer.stored > 0 || m_lastTransfer.patientsInserted > 0;
        // New rows change the counts and lists: the database check brings them in order.
        if (changedRows)
            m_db.check_database();
        m_progress.shown = false;
    }
    if (changedRows)
        emit patientsChanged();
    const DeviceTransferSummary& s = m_lastTransfer;
    if (s.linkLost)
        tell(translate("The transfer was cut off: %1 measurements arrived whole and are stored; none is stored in "
                       "part.")
                 .arg(s.stored));
    else if (!s.problems.isEmpty())
        tell(s.problems.join(QLatin1Char('\n')));
    if (!s.cancelled && !s.linkLost)
        readDirectory(List::toPc);
    emit changed();
    // True only when the transfer ran to the end with nothing refused and no problem text.
    return !s.cancelled && !s.linkLost && s.refused == 0 && s.problems.isEmpty();
}

bool DevicePanelLogic::toDevice()
{
    if (m_busy || !m_link)
        return false;
    QString problems;
    // Problems found in the workstation's selection stop the load before the panel is marked busy.
    const std::vector<DeviceLoadPatient> patients =
        device_load_patients(m_db, m_opt, m_selections.patients.ids(), QDate::currentDate(), problems);
    if (!problems.isEmpty()) {
        tell(problems);
        return false;
    }
    bool allLoaded = true;
    {
        BusyScope busy(m_busy, *this);
        if (!present())
            return false;
        // The empty selection is checked only after the device has answered, so a silent device
        // gets the no-answer message first.
        if (patients.empty()) {
            tell(translate("Select patients on PC"));
            return false;
        }
        const DeviceMemoryLink::Result r = load_into_device(
            *m_link, m_db, patients, [this](const DeviceLoadPatient&, DeviceMemoryLink::Result answer) {
                if (answer == DeviceMemoryLink::Result::Refused)
                    tell(translate("Error"));
                else if (answer == DeviceMemoryLink::Result::NoAnswer)
                    tell(translate(kNoAnswer));
            });
        // The selection is kept after Back or silence. After Done, or after Refused for some
        // patient, it is cleared and the list is read again.
        if (r == DeviceMemoryLink::Result::Cancelled || r == DeviceMemoryLink::Result::NoAnswer)
            return false;
        allLoaded = r == DeviceMemoryLink::Result::Done;
        m_selections.patients.clear();
    }
    emit patientsChanged();
    readDirectory(List::toPc);
    return allLoaded;
}

bool DevicePanelLogic::deletePatients()
{
    return deleteTicked([this](const std::vector<int>& positions) { m_link->deletePatients(positions); });
}

bool DevicePanelLogic::deleteMeasurements()
{
    return deleteTicked([this](const std::vector<int>& positions) { m_link->deleteMeasurements(positions); });
}

bool DevicePanelLogic::deleteTicked(const std::function<void(const std::vector<int>&)>& remove)
{
    if (m_busy || !m_link)
        return false;
    const std::vector<int> positions = tickedPositions(translate("Choose patients in device"));
    if (positions.empty())
        return false;
    {
        BusyScope busy(m_busy, *this);
        if (!present())
            return false;
        remove(positions);
    }
    // Reads again whichever list was shown.
    return readDirectory(m_list);
}

bool DevicePanelLogic::eraseMemory()
{
    if (m_busy || !m_link)
        return false;
    {
        BusyScope busy(m_busy, *this);
        if (!present())
            return false;
        m_link->eraseMemory();
    }
    // After an erase with no list shown, the operations list is opened.
    return readDirectory(m_list == List::none ? List::operations : m_list);
}

bool DevicePanelLogic::synchronize()
{
    if (m_busy || !m_link)
        return false;
    BusyScope busy(m_busy, *this);
    if (!present())
        return false;
    m_link->setClock(QDateTime::currentDateTime());
    return true;
}

bool DevicePanelLogic::setServerParameters()
{
    if (m_busy || !m_link)
        return false;
    BusyScope busy(m_busy, *this);
    if (!present())
        return false;
    m_link->writeServerParameters(m_opt.serverPort, m_opt.serverName, m_opt.serverApn, true);
    return true;
}

void DevicePanelLogic::back()
{
    // This runs while an operation's wait turns the event loop. cancel ends that wait, and the
    // operation's BusyScope then clears m_busy on its own return path.
    if (m_busy) {
        // The running wait ends at once; what was stored stays.
        if (m_link)
            m_link->cancel();
        m_progress.shown = false;
        m_list = List::none;
        emit changed();
        return;
    }
    m_progress.shown = false;
    // One Back closes the list; only a Back with no list shown closes the panel and the port.
    if (m_list != List::none) {
        m_list = List::none;
    } else if (m_panelShown) {
        m_panelShown = false;
        if (m_link && portOpen()) {
            // End-of-work frames go out before the buffers are cleared and the port is closed.
            m_link->endOfWork();
            m_stream->clearBuffers();
            m_stream->close();
        }
    }
    emit changed();
}

// Opens the port without the busy guard or the panel's clock and server writes.
bool DevicePanelLogic::openPort()
{
    if (!ensureLink()) {
        tell(translate(kNoAnswer));
        return false;
    }
    emit changed();
    return true;
}

void DevicePanelLogic::pressKey(int key)
{
    // Keys outside 1 to 4, or with the port closed, are ignored without a message.
    if (m_link && portOpen() && key >= 1 && key <= 4)
        m_link->pressKey(key);
}

QStringList DevicePanelLogic::serviceLog() const
{
    // Empty, and 0 in replyCount, until a link has been built.
    return m_link ? m_link->serviceLog() : QStringList();
}

int DevicePanelLogic::replyCount() const
{
    return m_link ? m_link->replyCount() : 0;
}

}
