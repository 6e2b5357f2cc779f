#pragma once

#include "report/oscillogramchart.h"
#include "report/oscillogrampicture.h"

#include <QWidget>

namespace tv {

// The oscillogram chart on screen: the report layer's drawing routine in a widget. The mouse
// wheel zooms around the pointer, a drag moves the view, a double click shows the whole
// record again, and a plain click reports the time under the pointer (the marker correction
// picks its candidate with it).
class OscillogramView : public QWidget {
    Q_OBJECT
public:
    explicit OscillogramView(QWidget* parent = nullptr);

    // A new picture keeps the view when it is of the same record length (a redraw after a
    // correction), else shows the whole record.
    void setPicture(OscillogramPicture picture);
    const OscillogramPicture& picture() const { return m_picture; }
    // The correction cursor at a sample position of the picture (-1: none).
    void setCorrectionCursor(int position, int marker);

    const ChartView& view() const { return m_view; }
    void setView(const ChartView& view);
    void setLayerShown(OscillogramLayer layer, bool shown);

    // The sample position under a point of the widget.
    double sampleAt(double x) const;
    // The widget's x of a sample position (the inverse of sampleAt).
    double xOf(double sample) const;

signals:
    // A click (not a drag) at `seconds` of the record.
    void timeClicked(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    OscillogramPicture m_picture;
    ChartView m_view;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    ChartView m_pressView;
};

}
