/*
 * Wraps the report layer's oscillogram drawing in a widget and turns mouse input into changes of a
 * ChartView. The picture and the view are the shared state: paintEvent passes both to
 * draw_oscillogram, and sampleAt and xOf map between widget x and sample position through the same
 * plot area, so the mapping matches what is drawn. A left press saves the pointer position and the
 * resolved view. Moves past a small slack pan from that saved view, and a release without a drag
 * reports the clicked time in seconds.
 */
#include "ui/oscillogramview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tv {

namespace {

// A press that moves less than this is a click, not a drag.
constexpr double kClickSlack = 4.0;
// One wheel notch shows a fifth less (or more) of the record.
constexpr double kZoomPerNotch = 0.8;

}  // namespace

OscillogramView::OscillogramView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("oscillogram"));
    setMinimumSize(400, 260);
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
}

void OscillogramView::setPicture(OscillogramPicture picture)
{
    // An empty from-to range stands for the whole record, here and on double click; the shown
    // layers are kept.
    if (picture.length() != m_picture.length())
        m_view = ChartView{0.0, 0.0, m_view.layers};
    m_picture = std::move(picture);
    update();
}

void OscillogramView::setCorrectionCursor(int position, int marker)
{
    m_picture.cursor = position;
    m_picture.cursorMarker = marker;
    update();
}

void OscillogramView::setView(const ChartView& view)
{
    // Stored already resolved against the current record length, so later zooms and pans start
    // from concrete bounds.
    m_view = view.resolved(m_picture.length());
    update();
}

void OscillogramView::setLayerShown(OscillogramLayer layer, bool shown)
{
    // layers is a bit mask; the cast lets ~ clear just this layer's bits.
    if (shown)
        m_view.layers |= layer;
    else
        m_view.layers &= ~static_cast<unsigned>(layer);
    update();
}

double OscillogramView::sampleAt(double x) const
{
    return oscillogram_sample_at(QRectF(rect()), font(), m_view, m_picture.length(), x);
}

double OscillogramView::xOf(double sample) const
{
    const QRectF area = oscillogram_plot_area(QRectF(rect()), font());
    const ChartView v = m_view.resolved(m_picture.length());
    // A linear map over the resolved view: with a view from 100 to 300 and a 400-pixel area
    // starting at x 50, sample 200 lands at 50 + 0.5 * 400 = 250.
    return area.left() + (sample - v.from) / (v.to - v.from) * area.width();
}

void OscillogramView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    draw_oscillogram(p, QRectF(rect()), m_picture, m_view);
}

void OscillogramView::wheelEvent(QWheelEvent* event)
{
    // angleDelta counts 120 per standard notch, and fractional notches zoom proportionally; two
    // notches up give 0.8^2 = 0.64 of the current span, around the sample under the pointer.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0.0 && !m_picture.empty()) {
        m_view = m_view.zoomed(m_picture.length(), sampleAt(event->position().x()), std::pow(kZoomPerNotch, notches));
        update();
    }
    // Accepted even when nothing zoomed, so the wheel event does not propagate to a parent.
    event->accept();
}

void OscillogramView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position();
    // Pans are measured from this snapshot, not from the running view, so the offset always
    // matches the total pointer travel since the press.
    m_pressView = m_view.resolved(m_picture.length());
}

void OscillogramView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const double dx = event->position().x() - m_pressAt.x();
    // Under 4 pixels of horizontal travel the press may still be a click; once dragging has
    // started, the slack no longer applies.
    if (!m_dragging && std::abs(dx) < kClickSlack)
        return;
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    // The record follows the pointer: dragging right shows earlier samples.
    const QRectF area = oscillogram_plot_area(QRectF(rect()), font());
    // Pixels become samples at the press-time scale: a 200-sample span over 400 pixels turns a
    // 40-pixel drag to the right into -20 samples. The max with 1 avoids dividing by zero on a
    // collapsed area.
    const double samples = -dx / std::max(area.width(), 1.0) * (m_pressView.to - m_pressView.from);
    m_view = m_pressView.panned(m_picture.length(), samples);
    update();
}

void OscillogramView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // A drag ends without reporting a time and restores the cross cursor.
    if (m_dragging) {
        m_dragging = false;
        setCursor(Qt::CrossCursor);
        return;
    }
    // A sample rate above zero is needed to turn the sample position into seconds.
    if (!m_picture.empty() && m_picture.samplesPerSecond > 0)
        emit timeClicked(sampleAt(event->position().x()) / m_picture.samplesPerSecond);
}

void OscillogramView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_view = ChartView{0.0, 0.0, m_view.layers};
        update();
    }
}

}
