#pragma once

#include "db/boundsql.h"
#include "db/patientkeyreader.h"
#include "db/tbmarks.h"
#include "screens/patientgridrules.h"
#include "screens/patientlistcursor.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QVector>

namespace tv {

// The patient grid's model over the list statement. Opening it counts the rows; the full
// rows are read a page at a time as the grid shows them. Right after opening, a thread of
// its own reads the keys of all rows in list order (id, name, date of the last
// measurement), which serve the searches without asking the server at each keystroke;
// until they arrive the grid works from the pages and the window stays responsive.
class PatientListModel : public QAbstractTableModel, public PatientListCursor::List {
    Q_OBJECT
public:
    static constexpr int kPageRows = 100;

    PatientListModel(Tdbform& db, const Selections& selections, QObject* parent = nullptr);

    // Opens the list on `statement` (the ordered list statement); false when it failed
    // (the list is then empty). The keys are read in the background right after.
    bool open(const ListStatement& statement);
    // Reads the list again with the statement it was opened on.
    bool reload();
    void clear();
    bool isOpen() const override { return m_open; }
    const ListStatement& statement() const { return m_requested; }
    void setDatabaseOpen(bool open) { m_databaseOpen = open; }
    bool databaseOpen() const { return m_databaseOpen; }
    void setNetworking(bool on) { m_networking = on; }
    void setMeasurementFilter(bool on) { m_measurementFilter = on; }
    void setPaspMode(bool on) { m_paspMode = on; }
    // The background of the title row (0xRRGGBB).
    void setTitleColour(unsigned rgb);
    // The moment the state colours are judged against (default: now at each paint).
    void setNow(const QDateTime& now) { m_now = now; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString idAt(int row) const;
    QString nameAt(int row) const;
    // The full row (read on demand); an empty record outside the list.
    QSqlRecord recordAt(int row) const;
    PatientRowFacts factsAt(int row) const;
    // The searches below need the keys: asked before they have arrived, they wait for them
    // with the event loop turning (see keysLoaded() to avoid the wait).
    int rowOfId(const QString& id) const override;
    // The first row whose name starts with `text`, ignoring case; -1 when none.
    int findName(const QString& text) const override;
    // The first row measured on the date typed as "dd.mm.yyyy"; -1 when none or too short.
    int findDate(const QString& text) const override;

    // True once the keys of the current opening are in.
    bool keysLoaded() const override { return m_keysLoaded; }
    // Turns the event loop until the keys of the open list are in (at once when they are,
    // or when no list is open).
    void waitForKeys() const;

    CellPaint paint(const QModelIndex& index, bool highlighted) const;
    // Redraws after the selection changed.
    void selectionChanged();

    // Statements sent so far (pages read), for the speed measurements.
    int pagesRead() const { return m_pagesRead; }
    // Key reads still at work, and those whose keys have not been handed over yet (both
    // include reads of earlier openings, whose keys are dropped).
    int keyReadsRunning() const { return m_reader->running(); }
    int keyReadsUndelivered() const { return m_reader->undelivered(); }
    // Blocks until the key reads' threads have ended, without handing their keys over.
    void waitForKeyReadThreads() const { m_reader->waitForRunning(); }

signals:
    // The keys of the current opening are in: searches answer at once from now on.
    void keysArrived();

private:
    const QSqlRecord* row(int r) const;
    BoundSql keyStatement() const;
    void onKeysRead(int generation, const QVector<PatientKey>& keys, bool ok);
    // The keys read in this thread, when no background read can be made or it failed.
    void readKeysHere();
    void applyKeys(QVector<PatientKey> keys);
    bool readPage(int page) const;
    QString displayText(int row, int column) const;

    Tdbform& m_db;
    const Selections& m_selections;
    ListStatement m_requested; // as opened, for reload()
    ListStatement m_statement; // the same with its tie-breaking column
    PatientKeyReader* m_reader;
    QVector<PatientKey> m_keys;
    bool m_keysLoaded = false;
    mutable int m_rows = 0;
    int m_generation = 0;
    mutable QHash<int, QVector<QSqlRecord>> m_pages;
    mutable int m_pagesRead = 0;
    bool m_open = false;
    bool m_databaseOpen = true;
    bool m_networking = false;
    bool m_measurementFilter = false;
    bool m_paspMode = false;
    unsigned m_titleColour = gridcolour::titleRow;
    QDateTime m_now;
};

}
