#pragma once

#include "screens/patientlistcursor.h"
#include "screens/rightdragtracker.h"

#include <QTableView>

namespace tv {

class PatientListModel;

// The patient grid: whole-row cursor, read-only. It turns the keys and mouse gestures of
// the list into requests; the main window decides what they do.
class PatientGrid : public QTableView, public PatientListCursor::View {
    Q_OBJECT
public:
    explicit PatientGrid(QWidget* parent = nullptr);

    int currentRow() const;
    void setCurrentRow(int row) override;
    PatientListModel* patientModel() const;
    // Moves the cursor by `delta` rows, as the Up and Down keys do.
    void stepCursor(int delta) override;

signals:
    void toggleRequested(int row);        // Space, right button, each step of a right drag
    void letterTyped(const QString& text); // a letter: the name search takes over
    void openRequested(int row);           // Enter or a double click on a patient
    void popupRequested(const QPoint& globalPos); // left button released with Ctrl
    void cellClicked(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    RightDragTracker m_drag;
    bool m_dragStepped = false;
};

}
