/*
 * Lays out and paints a paged report in millimetres. A Report holds a title for the first page, an
 * optional page header and footer, and an ordered list of details (bands, tables, page breaks)
 * followed by a summary. layout assigns each band, table header and table row a page and a y
 * position. paintPage paints one page of that plan, and render applies the page layout and paints
 * every page, so both read the same plan. write_pdf renders into a PDF file, and texts collects
 * every string in reading order.
 */
#include "report/report.h"

#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace tv::report {

namespace {

// Gap between a page header and the detail, and between the detail and the page footer.
constexpr double kBandGapMm = 2;


} // namespace

Report::Report() = default;

void Report::addDetail(ReportBand band)
{
    m_details.append(std::move(band));
}

void Report::addDetail(ReportTable table)
{
    m_details.append(std::move(table));
}

void Report::addPageBreak()
{
    m_details.append(PageBreak{});
}

QSizeF Report::paperMm() const
{
    const QSizeF s = pageSize.size(QPageSize::Millimeter);
    // Landscape swaps the paper's width and height.
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

double Report::contentWidth() const
{
    return paperMm().width() - margins.left() - margins.right();
}

QList<QList<Report::Placed>> Report::layout(const QPaintDevice& device) const
{
    const double pageHeight = paperMm().height() - margins.top() - margins.bottom();
    // Band and table heights come from the device, so the page plan depends on the device painted
    // on.
    const double titleHeight = title.isEmpty() ? 0 : title.height(device);
    const double headerHeight = pageHeader.isEmpty() ? 0 : pageHeader.height(device) + kBandGapMm;
    const double footerHeight = pageFooter.isEmpty() ? 0 : pageFooter.height(device) + kBandGapMm;
    const double bottom = pageHeight - footerHeight;

    QList<QList<Placed>> pages(1);
    double y = titleHeight + headerHeight;
    // Only the first page reserves room for the title.
    auto top = [&] { return (pages.size() == 1 ? titleHeight : 0) + headerHeight; };
    auto newPage = [&] {
        pages.append(QList<Placed>{});
        y = top();
    };
    // Moves to a new page unless the thing is the first on its page (then it is clipped).
    auto place = [&](int detail, int row, double height) {
        // Row −2 marks a whole band. Something that does not fit moves to a new page unless it
        // already starts one; an item taller than the page is placed there and overflows.
        if (y + height > bottom && y > top())
            newPage();
        pages.last().append(Placed{detail, row, y, height});
        y += height;
    };

    for (int d = 0; d < m_details.size(); ++d) {
        const Detail& detail = m_details[d];
        if (std::holds_alternative<PageBreak>(detail)) {
            // A page break starts a new page even when the current one is empty.
            newPage();
        } else if (const auto* band = std::get_if<ReportBand>(&detail)) {
            place(d, -2, band->height(device));
        } else {
            const auto& table = std::get<ReportTable>(detail);
            const double head = table.headerHeight(device);
            // A table with no rows places nothing, not even its column titles.
            for (int r = 0; r < table.rowCount(); ++r) {
                const double h = table.rowHeight(device, r);
                // The column titles go with the first row, and again on each page it continues on.
                bool header = r == 0;
                // A later row that does not fit starts a new page, where the column titles (row
                // −1) are repeated.
                if (!header && y + h > bottom) {
                    newPage();
                    header = true;
                }
                if (header) {
                    // The first row keeps its column titles on the same page.
                    if (y + head + h > bottom && y > top())
                        newPage();
                    pages.last().append(Placed{d, -1, y, head});
                    y += head;
                }
                pages.last().append(Placed{d, r, y, h});
                y += h;
            }
        }
    }
    if (!summary.isEmpty())
        place(-1, -2, summary.height(device));
    return pages;
}

void Report::paintPage(QPainter& painter, const QPaintDevice& device, const QList<Placed>& page, int number,
                       int pages) const
{
    const double px = px_per_mm(device);
    const double pageHeight = paperMm().height() - margins.top() - margins.bottom();
    auto at = [&](double yMm) {
        return PaintPlace{&painter, px, QPointF(margins.left() * px, (margins.top() + yMm) * px)};
    };
    double y = 0;
    // The title is painted on page 1 only, the page header below it, and the footer at the foot of
    // the content area.
    if (number == 1 && !title.isEmpty()) {
        title.paint(at(0), number, pages);
        y += title.height(device);
    }
    if (!pageHeader.isEmpty())
        pageHeader.paint(at(y), number, pages);
    if (!pageFooter.isEmpty())
        pageFooter.paint(at(pageHeight - pageFooter.height(device)), number, pages);
    for (const Placed& p : page) {
        if (p.detail < 0) {
            summary.paint(at(p.y), number, pages);
            continue;
        }
        const Detail& detail = m_details[p.detail];
        if (const auto* band = std::get_if<ReportBand>(&detail)) {
            band->paint(at(p.y), number, pages);
        } else if (const auto* table = std::get_if<ReportTable>(&detail)) {
            if (p.row == -1)
                table->paintHeader(at(p.y), p.height);
            else
                table->paintRow(at(p.y), p.row, p.height);
        }
    }
}

int Report::pageCount(const QPagedPaintDevice& device) const
{
    return static_cast<int>(layout(device).size());
}

bool Report::render(QPagedPaintDevice& device, int* pageCountOut) const
{
    // The device gets zero margins because paintPage offsets everything by the report's own
    // margins.
    device.setPageLayout(QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    const QList<QList<Placed>> pages = layout(device);
    // The count is written before painting, so it is set even when painting fails.
    if (pageCountOut)
        *pageCountOut = static_cast<int>(pages.size());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        paintPage(painter, device, pages[i], i + 1, static_cast<int>(pages.size()));
    }
    return painter.end();
}

QStringList Report::texts() const
{
    // Order: title, page header, each detail (tables give column titles, then rows), summary, page
    // footer.
    QStringList out = title.texts() + pageHeader.texts();
    for (const Detail& d : m_details) {
        if (const auto* band = std::get_if<ReportBand>(&d)) {
            out += band->texts();
        } else if (const auto* table = std::get_if<ReportTable>(&d)) {
            for (const ReportColumn& c : table->columns())
                out << c.title;
            for (const QStringList& row : table->texts())
                out += row;
        }
    }
    return out + summary.texts() + pageFooter.texts();
}

bool write_pdf(const Report& report, const QString& path, QString* error, int* pages)
{
    // Opening the file for writing creates or empties it and gives a readable error before the PDF
    // writer is made; closing it leaves the path free for the writer.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = probe.errorString();
        return false;
    }
    probe.close();
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(report.documentTitle);
    writer.setCreator(QStringLiteral("TAVRIN"));
    if (!report.render(writer, pages)) {
        if (error)
            *error = QStringLiteral("cannot paint the report");
        return false;
    }
    return true;
}

} // namespace tv::report
