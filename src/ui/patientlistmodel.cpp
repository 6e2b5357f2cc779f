/*
 * Backs the patient grid in three layers. A count-only query gives the row total at open; full
 * rows are read in pages of kPageRows and cached in m_pages; PatientKeyReader fetches every row's
 * key in the background. Each open and clear bumps m_generation, and key deliveries or queued
 * starts from an older generation are ignored. idAt and nameAt use the keys once loaded and the
 * pages before. The searches block on waitForKeys, which turns the event loop. Cell colours come
 * from the row facts, the shared Selections and a reference moment.
 */
#include "ui/patientlistmodel.h"

#include "core/translation.h"
#include "db/tdbform.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QSqlQuery>
#include <QSqlResult>
#include <array>
#include <memory>

namespace tv {

namespace {

// Titles are listed in GridColumn order. The two empty entries give blank headers and are never
// passed to translate().
const std::array<const char*, kGridColumnCount> kTitles{"Name", "Total", "Date", "Time", "Gender",
                                                         "Age", "", "", "Document", "Mail"};

}

PatientListModel::PatientListModel(Tdbform& db, const Selections& selections, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_selections(selections)
    , m_reader(new PatientKeyReader(db, this))
{
    connect(m_reader, &PatientKeyReader::keysRead, this, &PatientListModel::onKeysRead);
}

bool PatientListModel::open(const ListStatement& statement)
{
    // All state changes sit between beginResetModel and endResetModel, so views ask for rowCount
    // again only after they are done.
    beginResetModel();
    m_requested = statement;
    // Rows that tie on every sort column keep one order between the key read and the pages.
    m_statement = statement.tiedBy(QStringLiteral("p.id"));
    m_keys.clear();
    m_keysLoaded = false;
    m_pages.clear();
    m_open = false;
    m_rows = 0;
    // The count needs no sorting, so the first screen does not wait for the whole list to
    // be ordered; the keys are read meanwhile on a connection of their own.
    if (auto q = m_db.open_result(m_statement.counting()); q && q->next()) {
        m_open = true;
        m_rows = q->value(0).toInt();
    }
    // The generation is bumped before the reset ends, so keys still in flight from an earlier
    // opening fail the check in onKeysRead.
    ++m_generation;
    endResetModel();
    // The key read starts from the event loop, after the first screen has been painted, so
    // the server orders the list while the first page is already on the screen.
    // (A call posted to this model, so that a caller can start it without turning the loop.)
    if (m_open) {
        // The queued call captures this opening's generation. It does nothing if the list was
        // reopened or cleared before the loop ran it, or if the keys are already in. When the
        // reader refuses to start, the keys are read synchronously instead.
        QMetaObject::invokeMethod(
            this,
            [this, generation = m_generation] {
                if (generation == m_generation && !m_keysLoaded && !m_reader->start(m_generation, keyStatement()))
                    readKeysHere();
            },
            Qt::QueuedConnection);
    }
    return m_open;
}

BoundSql PatientListModel::keyStatement() const
{
    return m_statement.keyReading(QString::fromLatin1(PatientKeyReader::kKeyColumns));
}

// A failed background read falls back to a synchronous read on this model's connection.
void PatientListModel::onKeysRead(int generation, const QVector<PatientKey>& keys, bool ok)
{
    // Keys of an earlier opening describe another list: dropped.
    if (generation != m_generation || m_keysLoaded || !m_open)
        return;
    if (ok)
        applyKeys(keys);
    else
        readKeysHere();
}

void PatientListModel::readKeysHere()
{
    QVector<PatientKey> keys;
    PatientKeyReader::read(m_db, keyStatement(), keys);
    applyKeys(std::move(keys));
}

// A key count that differs from the count query wins. For example, a count of 120 against 118 keys
// leaves 118 rows, and the cached pages are dropped under a reset. keysArrived is emitted in both
// cases.
void PatientListModel::applyKeys(QVector<PatientKey> keys)
{
    m_keys = std::move(keys);
    m_keysLoaded = true;
    if (m_keys.size() != m_rows) {
        // The list changed between the count and the keys: the keys hold.
        beginResetModel();
        m_rows = static_cast<int>(m_keys.size());
        m_pages.clear();
        endResetModel();
    }
    emit keysArrived();
}

// Events processed here may run onKeysRead and change the model's state, even though the method is
// const. A closed list returns at once.
void PatientListModel::waitForKeys() const
{
    // A read is always under way while the list is open without keys (a thread or the
    // deferred read here), and its end is an event: the wait cannot hang.
    while (m_open && !m_keysLoaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool PatientListModel::reload()
{
    // The statement is copied before open() assigns m_requested from its argument.
    const ListStatement st = m_requested; // open() replaces it
    return open(st);
}

// Leaves the model as a failed open would, and the generation bump discards any key read still
// under way.
void PatientListModel::clear()
{
    beginResetModel();
    m_keys.clear();
    m_keysLoaded = false;
    m_pages.clear();
    m_open = false;
    m_rows = 0;
    ++m_generation;
    endResetModel();
}

int PatientListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int PatientListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kGridColumnCount;
}

// Page p covers rows p × 100 through p × 100 + 99. m_pagesRead counts each statement sent, even
// when it fails. A failed read stores no entry, so a later row() tries again. Once more than 50
// pages are cached, the whole cache is emptied before the new page is stored.
bool PatientListModel::readPage(int page) const
{
    auto q = m_db.open_result(m_statement.page(page * kPageRows, kPageRows));
    ++m_pagesRead;
    if (!q)
        return false;
    // A long session of scrolling keeps only a window of pages.
    if (m_pages.size() > 50)
        m_pages.clear();
    QVector<QSqlRecord>& rows = m_pages[page];
    rows.reserve(kPageRows);
    while (q->next())
        rows.append(q->record());
    return true;
}

// For example, row 257 is page 2, index 57. A page shorter than 100 rows, as when the list shrank
// after the count, yields null for the rows it lacks.
const QSqlRecord* PatientListModel::row(int r) const
{
    if (r < 0 || r >= m_rows)
        return nullptr;
    const int page = r / kPageRows;
    auto it = m_pages.constFind(page);
    if (it == m_pages.constEnd()) {
        if (!readPage(page))
            return nullptr;
        it = m_pages.constFind(page);
    }
    const int i = r % kPageRows;
    return i < it->size() ? &it->at(i) : nullptr;
}

// Before the keys are in, this may send a page query.
QString PatientListModel::idAt(int r) const
{
    if (m_keysLoaded)
        return r >= 0 && r < m_keys.size() ? m_keys.at(r).id : QString();
    const QSqlRecord* rec = row(r);
    return rec ? rec->value(QStringLiteral("id")).toString() : QString();
}

QString PatientListModel::nameAt(int r) const
{
    if (m_keysLoaded)
        return r >= 0 && r < m_keys.size() ? m_keys.at(r).name : QString();
    const QSqlRecord* rec = row(r);
    return rec ? rec->value(QStringLiteral("namp")).toString() : QString();
}

QSqlRecord PatientListModel::recordAt(int r) const
{
    const QSqlRecord* rec = row(r);
    return rec ? *rec : QSqlRecord();
}

PatientRowFacts PatientListModel::factsAt(int r) const
{
    const QSqlRecord* rec = row(r);
    return rec ? row_facts(*rec) : PatientRowFacts{};
}

int PatientListModel::rowOfId(const QString& id) const
{
    waitForKeys();
    // A linear scan returns the first match. It also returns -1 when no list is open, because then
    // no keys are held.
    for (int i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).id == id)
            return i;
    return -1;
}

int PatientListModel::findName(const QString& text) const
{
    // Empty text returns -1 without waiting for the keys.
    if (text.isEmpty())
        return -1;
    waitForKeys();
    for (int i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).name.startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

int PatientListModel::findDate(const QString& text) const
{
    // Only the first ten characters are parsed as dd.MM.yyyy, so trailing text is ignored. Shorter
    // or invalid input returns -1 before any wait.
    if (text.size() < 10)
        return -1;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        return -1;
    waitForKeys();
    for (int i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).lastMeasured == date)
            return i;
    return -1;
}

QString PatientListModel::displayText(int r, int column) const
{
    const QSqlRecord* rec = row(r);
    if (!rec)
        return {};
    switch (static_cast<GridColumn>(column)) {
    case GridColumn::name:
        return rec->value(QStringLiteral("namp")).toString();
    case GridColumn::total: {
        // The filtered count "mcnt" is shown only when the measurement filter is on and the record
        // has that column; otherwise the column shows "num_m".
        const int mcnt = rec->indexOf(QStringLiteral("mcnt"));
        if (m_measurementFilter && mcnt >= 0)
            return rec->value(mcnt).toString();
        return rec->value(QStringLiteral("num_m")).toString();
    }
    case GridColumn::date: {
        const QDate d = rec->value(QStringLiteral("d_m")).toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case GridColumn::time:
        return rec->value(QStringLiteral("time")).toString();
    case GridColumn::sex:
        return rec->value(QStringLiteral("sex")).toString();
    case GridColumn::age:
        // The row whose id is "0" shows no age.
        if (rec->value(QStringLiteral("id")).toString() == QLatin1String("0"))
            return {};
        return age_text(rec->value(QStringLiteral("b_date")).toDate(),
                        m_now.isValid() ? m_now.date() : QDate::currentDate());
    case GridColumn::height:
        return rec->value(QStringLiteral("height")).toString();
    case GridColumn::weight:
        return rec->value(QStringLiteral("weight")).toString();
    case GridColumn::document:
        return rec->value(QStringLiteral("ncart")).toString();
    case GridColumn::mail:
        return {};
    }
    return {};
}

// The context combines the model's modes, the caller's highlight flag, whether the row's id is in
// the patient selection, and m_now or the current time.
CellPaint PatientListModel::paint(const QModelIndex& index, bool highlighted) const
{
    CellContext ctx;
    ctx.databaseOpen = m_databaseOpen;
    ctx.paspMode = m_paspMode;
    ctx.highlighted = highlighted;
    const PatientRowFacts facts = factsAt(index.row());
    ctx.selected = m_selections.patients.contains(facts.id);
    ctx.now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    return paint_cell(facts, index.column(), ctx);
}

QVariant PatientListModel::data(const QModelIndex& index, int role) const
{
    // Rows past m_rows answer nothing, even though the model could still hold them.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), column);
    case Qt::TextAlignmentRole:
        // Columns 1 to 3 (total, date and time) are centred.
        if (column >= 1 && column <= 3)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        // The plain roles always ask paint() without a highlight; the delegate makes its own call
        // with the real highlight.
        const CellPaint p = paint(index, false);
        return p.hasBackground ? QVariant(QBrush(QColor(QRgb(p.background)))) : QVariant();
    }
    case Qt::ForegroundRole:
        return QBrush(QColor(QRgb(paint(index, false).text)));
    case Qt::ToolTipRole:
        // The tooltip shows only in column 0 for an incomplete card, and never for id "0".
        if (column == 0 && factsAt(index.row()).incomplete && idAt(index.row()) != QLatin1String("0"))
            return translate("The card is incomplete");
        return {};
    default:
        return {};
    }
}

QVariant PatientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= kGridColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return *kTitles[section] ? translate(kTitles[section]) : QString();
    if (role == Qt::BackgroundRole)
        return QBrush(QColor(QRgb(m_titleColour)));
    return {};
}

void PatientListModel::setTitleColour(unsigned rgb)
{
    // The mask keeps only 0xRRGGBB; for example, 0xFF336699 becomes 0x336699.
    m_titleColour = rgb & 0xFFFFFFu;
    emit headerDataChanged(Qt::Horizontal, 0, kGridColumnCount - 1);
}

void PatientListModel::selectionChanged()
{
    // One dataChanged covers every cell. An empty list emits nothing.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, kGridColumnCount - 1));
}

}
