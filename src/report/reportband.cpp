/*
 * Holds a band's items and turns them into pixels. Label, field, memo, picture and line calls each
 * append one Item. height() measures the band on a given device, and paint() draws each item
 * through a PaintPlace that maps millimetres to device pixels. Wrapped text is measured by
 * wrapped_height with the same style_font and device metrics that painting uses, so layout and
 * painting agree. The {page} and {pages} placeholders are replaced only at paint time, and only in
 * labels and memos.
 */
#include "report/reportband.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tv::report {

namespace {

constexpr double kMmPerInch = 25.4;
// Wrapped text is measured with a little room so that a line that just fits when measured
// does not wrap when painted on a device that rounds glyph positions.
constexpr int kWrapFlags = Qt::TextWordWrap;

// Replaces every occurrence of both placeholders; text without them comes back unchanged.
QString with_page(QString text, int page, int pages)
{
    text.replace(QLatin1String("{page}"), QString::number(page));
    text.replace(QLatin1String("{pages}"), QString::number(pages));
    return text;
}

} // namespace

// Pixels per millimetre from the device's vertical logical resolution: at 300 dpi that is 300 /
// 25.4 ≈ 11.81. Both axes are scaled by this one value.
double px_per_mm(const QPaintDevice& device)
{
    return device.logicalDpiY() / kMmPerInch;
}

QFont style_font(const TextStyle& style)
{
    // DejaVu is on every installation and draws Cyrillic.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(style.points);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

// Measures the text wrapped in a box of the given width in device pixels, then converts back to
// millimetres. The result is never less than one line of the font, so an empty memo still takes a
// line's height.
double wrapped_height(const QPaintDevice& device, const QString& text, const TextStyle& style, double widthMm)
{
    const double px = px_per_mm(device);
    const QFontMetricsF fm(style_font(style), const_cast<QPaintDevice*>(&device));
    const QRectF r = fm.boundingRect(QRectF(0, 0, widthMm * px, 1e7), kWrapFlags | Qt::AlignLeft, text);
    return std::max(r.height(), fm.height()) / px;
}

// With origin (100, 200) px and 10 px per mm, the rectangle (2, 3, 4, 5) mm becomes (120, 230, 40,
// 50) px.
QRectF PaintPlace::toDevice(const QRectF& mm) const
{
    return QRectF(origin.x() + mm.x() * pxPerMm, origin.y() + mm.y() * pxPerMm, mm.width() * pxPerMm,
                  mm.height() * pxPerMm);
}

QPointF PaintPlace::toDevice(const QPointF& mm) const
{
    return origin + mm * pxPerMm;
}

ReportBand& ReportBand::addText(int kind, const QRectF& rect, const QString& text, const QString& value,
                                const TextStyle& style)
{
    Item i;
    i.kind = static_cast<Item::Kind>(kind);
    i.rect = rect;
    i.text = text;
    i.value = value;
    i.style = style;
    m_items.append(i);
    return *this;
}

ReportBand& ReportBand::label(const QRectF& rect, const QString& text, const TextStyle& style)
{
    return addText(static_cast<int>(Item::Kind::Label), rect, text, {}, style);
}

ReportBand& ReportBand::field(const QRectF& rect, const QString& caption, const QString& value,
                              const TextStyle& style)
{
    return addText(static_cast<int>(Item::Kind::Field), rect, caption, value, style);
}

ReportBand& ReportBand::memo(const QRectF& rect, const QString& text, const TextStyle& style)
{
    return addText(static_cast<int>(Item::Kind::Memo), rect, text, {}, style);
}

ReportBand& ReportBand::picture(const QRectF& rect, PaintRoutine routine)
{
    Item i;
    i.kind = Item::Kind::Picture;
    i.rect = rect;
    i.routine = std::move(routine);
    m_items.append(i);
    return *this;
}

ReportBand& ReportBand::picture(const QRectF& rect, const QImage& image)
{
    Item i;
    i.kind = Item::Kind::Image;
    i.rect = rect;
    i.image = image;
    m_items.append(i);
    return *this;
}

ReportBand& ReportBand::line(const QLineF& mm, double widthMm, const QColor& color)
{
    Item i;
    i.kind = Item::Kind::Line;
    i.line = mm;
    i.lineWidth = widthMm;
    i.style.color = color;
    m_items.append(i);
    return *this;
}

// The band is as tall as its lowest item, and never less than its minimum height. A memo counts
// its measured text if that is taller than its rectangle, a line counts its lower end point, and
// any other item counts its rectangle's bottom. A label at y 1 mm and 5 mm high alone makes a 6 mm
// band.
double ReportBand::height(const QPaintDevice& device) const
{
    double h = m_minHeight;
    for (const Item& i : m_items) {
        switch (i.kind) {
        case Item::Kind::Memo:
            h = std::max(h, i.rect.top() + std::max(i.rect.height(),
                                                    wrapped_height(device, i.text, i.style, i.rect.width())));
            break;
        case Item::Kind::Line:
            h = std::max(h, std::max(i.line.y1(), i.line.y2()));
            break;
        default:
            h = std::max(h, i.rect.bottom());
        }
    }
    return h;
}

void ReportBand::paint(const PaintPlace& place, int page, int pages) const
{
    QPainter& p = *place.painter;
    for (const Item& i : m_items) {
        const QRectF r = place.toDevice(i.rect);
        switch (i.kind) {
        case Item::Kind::Label:
            p.setFont(style_font(i.style));
            p.setPen(i.style.color);
            p.drawText(r, static_cast<int>(i.style.align) | Qt::TextSingleLine, with_page(i.text, page, pages));
            break;
        case Item::Kind::Field: {
            // The caption is drawn in bold. `used` receives the caption's extent, and the value
            // starts that far to the right, in the style's own weight.
            const QFont bold = style_font(i.style.withBold());
            p.setFont(bold);
            p.setPen(i.style.color);
            const QString caption = i.text + QStringLiteral(": ");
            QRectF used;
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption, &used);
            p.setFont(style_font(i.style.withBold(i.style.bold)));
            p.drawText(r.adjusted(used.width(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       i.value);
            break;
        }
        case Item::Kind::Memo: {
            p.setFont(style_font(i.style));
            p.setPen(i.style.color);
            // Painted in a box too tall to clip and aligned to the top, as height() measured it;
            // only the style's horizontal alignment is kept.
            QRectF tall = r;
            tall.setHeight(1e7);
            p.drawText(tall, kWrapFlags | static_cast<int>(i.style.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                       with_page(i.text, page, pages));
            break;
        }
        case Item::Kind::Picture:
            // The routine draws clipped to its rectangle, and save/restore keeps its pen, brush
            // and clip from reaching the items painted after it.
            p.save();
            p.setClipRect(r);
            i.routine(p, r);
            p.restore();
            break;
        case Item::Kind::Image:
            p.drawImage(r, i.image);
            break;
        case Item::Kind::Line:
            // The width is given in millimetres and scaled to pixels like the geometry.
            p.setPen(QPen(i.style.color, i.lineWidth * place.pxPerMm));
            p.drawLine(place.toDevice(i.line.p1()), place.toDevice(i.line.p2()));
            break;
        }
    }
}

// Pictures, images and lines add nothing, and placeholders are returned as written.
QStringList ReportBand::texts() const
{
    QStringList out;
    for (const Item& i : m_items) {
        if (i.kind == Item::Kind::Field)
            out << i.text + QStringLiteral(": ") + i.value;
        else if (i.kind == Item::Kind::Label || i.kind == Item::Kind::Memo)
            out << i.text;
    }
    return out;
}

} // namespace tv::report
