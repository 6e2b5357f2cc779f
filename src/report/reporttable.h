#pragma once

// A table of the detail band that breaks across pages between rows, its column titles
// repeated at the top of every page it continues on. Rows grow to hold wrapped cells.

#include "report/reportband.h"

namespace tv::report {

struct ReportColumn {
    QString title;
    double width = 20; // millimetres
    Qt::Alignment align = Qt::AlignLeft;
};

struct ReportCell {
    ReportCell(QString t = {}, QColor c = Qt::black, bool b = false) : text(std::move(t)), color(c), bold(b) {}
    QString text;
    QColor color = Qt::black;
    bool bold = false;
    // Drawn in the part of the cell right of its text (a small scale, a mark).
    PaintRoutine picture;
    double pictureWidth = 0; // millimetres
};

class ReportTable {
public:
    explicit ReportTable(QList<ReportColumn> columns, TextStyle style = {});

    // A row of cells, one per column (missing cells are empty).
    void addRow(QList<ReportCell> cells);
    void addRow(const QStringList& texts);
    // A heading inside the table spanning every column (a section title).
    void addHeading(const QString& text);

    const QList<ReportColumn>& columns() const { return m_columns; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    double width() const;
    double headerHeight(const QPaintDevice& device) const;
    double rowHeight(const QPaintDevice& device, int row) const;
    void paintHeader(const PaintPlace& place, double height) const;
    void paintRow(const PaintPlace& place, int row, double height) const;

    // Every cell's text, row by row, headings included (tests read what a table says).
    QList<QStringList> texts() const;

private:
    struct Row {
        bool heading = false;
        QList<ReportCell> cells;
    };
    QList<ReportColumn> m_columns;
    QList<Row> m_rows;
    TextStyle m_style;
};

} // namespace tv::report
