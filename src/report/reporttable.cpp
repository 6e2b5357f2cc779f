/*
 * Measures and paints a grid of cells in millimetres. Column widths are fixed by the caller, and
 * each row's height is its tallest wrapped cell plus padding, measured on the device it will be
 * painted on. The layout asks headerHeight and rowHeight, then passes those same heights to
 * paintHeader and paintRow, with a PaintPlace at the row's top left. Headings are rows of one bold
 * cell that span the whole table width.
 */
#include "report/reporttable.h"

#include <QPainter>

#include <algorithm>

namespace tv::report {

namespace {

// Padding inside every cell on each side, so text wraps at the column width less 1.2 mm.
constexpr double kPadMm = 0.6;
const QColor kGrid(0x90, 0x90, 0x90);
const QColor kHeaderFill(0xE8, 0xE8, 0xE8);

} // namespace

ReportTable::ReportTable(QList<ReportColumn> columns, TextStyle style)
    : m_columns(std::move(columns)), m_style(style)
{
}

void ReportTable::addRow(QList<ReportCell> cells)
{
    m_rows.append(Row{false, std::move(cells)});
}

void ReportTable::addRow(const QStringList& texts)
{
    QList<ReportCell> cells;
    for (const QString& t : texts)
        cells.append(ReportCell(t));
    addRow(cells);
}

void ReportTable::addHeading(const QString& text)
{
    m_rows.append(Row{true, {ReportCell(text, Qt::black, true)}});
}

double ReportTable::width() const
{
    double w = 0;
    for (const ReportColumn& c : m_columns)
        w += c.width;
    return w;
}

// The height of the tallest bold column title, each title wrapped inside its padding.
double ReportTable::headerHeight(const QPaintDevice& device) const
{
    double h = 0;
    for (const ReportColumn& c : m_columns)
        h = std::max(h, wrapped_height(device, c.title, m_style.withBold(), c.width - 2 * kPadMm));
    return h + 2 * kPadMm;
}

// Cells past the last column are ignored here and when painting, and missing cells count as empty.
// In a 20 mm column whose cell reserves 5 mm for a picture, the text wraps at 13.8 mm; that width
// is never allowed below 1 mm.
double ReportTable::rowHeight(const QPaintDevice& device, int row) const
{
    const Row& r = m_rows.at(row);
    if (r.heading)
        return wrapped_height(device, r.cells.value(0).text, m_style.withBold(), width() - 2 * kPadMm) + 2 * kPadMm;
    double h = 0;
    for (int c = 0; c < m_columns.size(); ++c) {
        const ReportCell cell = r.cells.value(c);
        const double textWidth = m_columns[c].width - 2 * kPadMm - cell.pictureWidth;
        h = std::max(h, wrapped_height(device, cell.text, m_style.withBold(cell.bold), std::max(1.0, textWidth)));
    }
    return h + 2 * kPadMm;
}

// Uses the same bold font and padding as headerHeight, so titles wrap where they were measured.
void ReportTable::paintHeader(const PaintPlace& place, double height) const
{
    QPainter& p = *place.painter;
    p.setFont(style_font(m_style.withBold()));
    double x = 0;
    for (const ReportColumn& c : m_columns) {
        const QRectF cell = place.toDevice(QRectF(x, 0, c.width, height));
        p.fillRect(cell, kHeaderFill);
        p.setPen(QPen(kGrid, 0.2 * place.pxPerMm));
        p.drawRect(cell);
        p.setPen(Qt::black);
        const double pad = kPadMm * place.pxPerMm;
        p.drawText(cell.adjusted(pad, pad, -pad, -pad), Qt::TextWordWrap | Qt::AlignCenter, c.title);
        x += c.width;
    }
}

void ReportTable::paintRow(const PaintPlace& place, int row, double height) const
{
    QPainter& p = *place.painter;
    const Row& r = m_rows.at(row);
    const double pad = kPadMm * place.pxPerMm;
    if (r.heading) {
        const QRectF cell = place.toDevice(QRectF(0, 0, width(), height));
        p.setPen(QPen(kGrid, 0.2 * place.pxPerMm));
        p.drawRect(cell);
        p.setFont(style_font(m_style.withBold()));
        p.setPen(Qt::black);
        p.drawText(cell.adjusted(pad, pad, -pad, -pad), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                   r.cells.value(0).text);
        return;
    }
    double x = 0;
    for (int c = 0; c < m_columns.size(); ++c) {
        const ReportColumn& col = m_columns[c];
        const ReportCell cell = r.cells.value(c);
        const QRectF box = place.toDevice(QRectF(x, 0, col.width, height));
        p.setPen(QPen(kGrid, 0.2 * place.pxPerMm));
        p.drawRect(box);
        const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
        // Space for a picture is taken from the right of the cell only when the cell has a
        // routine.
        const double pictureWidth = cell.picture ? cell.pictureWidth * place.pxPerMm : 0;
        QRectF textRect = inner.adjusted(0, 0, -pictureWidth, 0);
        p.setFont(style_font(m_style.withBold(cell.bold)));
        p.setPen(cell.color);
        p.drawText(textRect, Qt::TextWordWrap | static_cast<int>(col.align) | Qt::AlignVCenter, cell.text);
        if (cell.picture) {
            const QRectF pic(inner.right() - pictureWidth, inner.top(), pictureWidth, inner.height());
            p.save();
            cell.picture(p, pic);
            p.restore();
        }
        x += col.width;
    }
}

// Unlike paintRow, returns every cell a row holds, including any beyond the column count.
QList<QStringList> ReportTable::texts() const
{
    QList<QStringList> out;
    for (const Row& r : m_rows) {
        QStringList line;
        for (const ReportCell& c : r.cells)
            line << c.text;
        out << line;
    }
    return out;
}

} // namespace tv::report
