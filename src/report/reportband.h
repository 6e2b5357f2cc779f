#pragma once

// A band of a report: a strip of the page as wide as the text area, holding labels,
// caption-value fields, memos (wrapped text that grows the band), pictures and lines.
// Geometry is in millimetres from the band's top left corner, font sizes in points, so
// one band prints the same on screen, paper and PDF.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;

namespace tv::report {

struct TextStyle {
    double points = 10;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;

    TextStyle withPoints(double p) const { TextStyle s = *this; s.points = p; return s; }
    TextStyle withBold(bool b = true) const { TextStyle s = *this; s.bold = b; return s; }
    TextStyle withColor(const QColor& c) const { TextStyle s = *this; s.color = c; return s; }
    TextStyle withAlign(Qt::Alignment a) const { TextStyle s = *this; s.align = a; return s; }
};

// Draws a chart into `target` (device pixels): the same routine the screen uses.
using PaintRoutine = std::function<void(QPainter&, const QRectF& target)>;

// Where a band is painted: device pixels per millimetre and the band's top left corner.
struct PaintPlace {
    QPainter* painter = nullptr;
    double pxPerMm = 1;
    QPointF origin; // device pixels
    QRectF toDevice(const QRectF& mm) const;
    QPointF toDevice(const QPointF& mm) const;
};

class ReportBand {
public:
    ReportBand() = default;
    explicit ReportBand(double minimumHeight) : m_minHeight(minimumHeight) {}

    // One line of text in `rect`, aligned by its style. In the page footer and header the
    // texts "{page}" and "{pages}" become the page number and the page count.
    ReportBand& label(const QRectF& rect, const QString& text, const TextStyle& style = {});
    // "Caption: value" on one line, the caption in bold.
    ReportBand& field(const QRectF& rect, const QString& caption, const QString& value, const TextStyle& style = {});
    // Text wrapped at the width of `rect`; the band grows to hold all of it.
    ReportBand& memo(const QRectF& rect, const QString& text, const TextStyle& style = {});
    ReportBand& picture(const QRectF& rect, PaintRoutine routine);
    ReportBand& picture(const QRectF& rect, const QImage& image);
    ReportBand& line(const QLineF& mm, double widthMm = 0.2, const QColor& color = Qt::black);

    bool isEmpty() const { return m_items.isEmpty() && m_minHeight <= 0; }
    // The band's height on `device` (memos measured with its fonts), millimetres.
    double height(const QPaintDevice& device) const;
    void paint(const PaintPlace& place, int page, int pages) const;

    // The texts of its labels, fields and memos in order (tests read what a band says).
    QStringList texts() const;

private:
    ReportBand& addText(int kind, const QRectF& rect, const QString& text, const QString& value,
                        const TextStyle& style);
    struct Item {
        enum class Kind { Label, Field, Memo, Picture, Image, Line } kind = Kind::Label;
        QRectF rect;
        QString text, value;
        TextStyle style;
        PaintRoutine routine;
        QImage image;
        QLineF line;
        double lineWidth = 0.2;
    };
    QList<Item> m_items;
    double m_minHeight = 0;
};

// The font of a style as painted on `device`.
QFont style_font(const TextStyle& style);
// Height in millimetres of `text` wrapped at `widthMm` on `device`.
double wrapped_height(const QPaintDevice& device, const QString& text, const TextStyle& style, double widthMm);
double px_per_mm(const QPaintDevice& device);

} // namespace tv::report
