#pragma once

// A printed report: title band (first page), page header and page footer (every page),
// the detail (bands and tables, in order, breaking across pages) and the summary band
// (after the detail). Rendered onto any paged device: a QPdfWriter, a QPrinter, or the
// printer of the print preview. This is the one way the program prints.

#include "report/reportband.h"
#include "report/reporttable.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <variant>

class QPagedPaintDevice;

namespace tv::report {

class Report {
public:
    Report();

    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{15, 10, 12, 10}; // millimetres: left, top, right, bottom
    QString documentTitle;             // PDF metadata and the print job's name

    ReportBand title;
    ReportBand pageHeader;
    ReportBand pageFooter;
    ReportBand summary;

    void addDetail(ReportBand band);
    void addDetail(ReportTable table);
    void addPageBreak();

    // Width of the text area, millimetres: the width bands are laid out for.
    double contentWidth() const;

    // Lays the report out for `device` and paints it. The device's page layout is set to
    // this report's page (margins are the report's own). False when painting could not
    // start. `pages`, when given, receives the page count.
    bool render(QPagedPaintDevice& device, int* pages = nullptr) const;
    // Pages the report takes on `device`, without painting.
    int pageCount(const QPagedPaintDevice& device) const;

    // Every text of the report in order: title, header, detail bands and table cells,
    // summary, footer (tests and the command-line tool check contents with it).
    QStringList texts() const;

private:
    QSizeF paperMm() const;
    struct PageBreak {};
    using Detail = std::variant<ReportBand, ReportTable, PageBreak>;
    // One thing placed on a page: a band, a table's header, a table row.
    struct Placed {
        int detail = -1;   // index into m_details; -1 for the summary
        int row = -2;      // table row; -1 the table's header
        double y = 0;      // millimetres from the top of the text area
        double height = 0;
    };
    QList<QList<Placed>> layout(const QPaintDevice& device) const;
    void paintPage(QPainter& painter, const QPaintDevice& device, const QList<Placed>& page, int number,
                   int pages) const;

    QList<Detail> m_details;
};

// Writes `report` as a PDF file. False (with the reason in `error`) when the file cannot be
// written.
bool write_pdf(const Report& report, const QString& path, QString* error = nullptr, int* pages = nullptr);

} // namespace tv::report
