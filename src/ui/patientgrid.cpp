/*
 * Turns a table view of patients into a single-row cursor driven by keyboard, mouse and wheel.
 * User intents go out as signals rather than being acted on here: toggle, open, letter typed, cell
 * clicked and popup. Space, Enter and typed letters are taken before QTableView sees them, and
 * other keys fall through. A right press starts m_drag, whose move() gives row steps for the
 * pointer's travel: each step toggles the current row and moves the cursor, and a release with no
 * step toggles once.
 */
#include "ui/patientgrid.h"

#include "ui/patientgriddelegate.h"
#include "ui/patientlistmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tv {

PatientGrid::PatientGrid(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("patientGrid"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new PatientGridDelegate(this));
    setWordWrap(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

PatientListModel* PatientGrid::patientModel() const
{
    return qobject_cast<PatientListModel*>(model());
}

int PatientGrid::currentRow() const
{
    // -1 when there is no current index; the signals then carry -1 as the row.
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void PatientGrid::setCurrentRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    // Keeps the current column, or column 0 when there is none, so a row change does not jump
    // horizontally.
    const QModelIndex idx = model()->index(row, std::max(currentIndex().column(), 0));
    setCurrentIndex(idx);
    scrollTo(idx);
}

void PatientGrid::stepCursor(int delta)
{
    if (!model() || model()->rowCount() == 0)
        return;
    // Clamped to the first and last rows: with no current row (-1), a step of +1 and a step of -1
    // both land on row 0.
    const int row = std::clamp(currentRow() + delta, 0, model()->rowCount() - 1);
    setCurrentRow(row);
}

void PatientGrid::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so keypad Enter counts the same as the main Enter key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        emit toggleRequested(currentRow());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        emit openRequested(currentRow());
        return;
    }
    const QString text = event->text();
    // Shift is allowed so capital letters reach letterTyped; with Ctrl or Alt held, the key goes
    // to the table.
    if (text.size() == 1 && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
        const QChar c = text.at(0);
        // Latin letters and everything from code 192 on (the Cyrillic letters).
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || c.unicode() >= 192) {
            emit letterTyped(text);
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void PatientGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex idx = indexAt(event->position().toPoint());
        if (idx.isValid())
            setCurrentRow(idx.row());
        // The tracker gets the press height, the row height and the viewport height. The right
        // press never reaches QTableView.
        m_drag.start(event->position().toPoint().y(), verticalHeader()->defaultSectionSize(),
                     viewport()->height());
        m_dragStepped = false;
        return;
    }
    // The table handles a left click first, so the current cell has already moved when cellClicked
    // reports it.
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex idx = indexAt(event->position().toPoint());
        if (idx.isValid())
            emit cellClicked(idx.row(), idx.column());
    }
}

void PatientGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Only while the right button alone is held. The row being left is toggled before the cursor
    // moves by step rows.
    if (m_drag.active() && event->buttons() == Qt::RightButton) {
        const int step = m_drag.move(event->position().toPoint().y());
        if (step != 0) {
            emit toggleRequested(currentRow());
            stepCursor(step);
            m_dragStepped = true;
        }
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void PatientGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A drag has toggled the rows it passed; a plain right click toggles the row.
        if (m_drag.active() && !m_dragStepped)
            emit toggleRequested(currentRow());
        // Stopped after the check, so active() still reflected the press when it was tested.
        m_drag.stop();
        return;
    }
    QTableView::mouseReleaseEvent(event);
    // Ctrl with a left click asks for the popup at the release's screen position.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))
        emit popupRequested(event->globalPosition().toPoint());
}

void PatientGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    // A left double click on a row opens it; double clicks anywhere else go to the table.
    if (event->button() == Qt::LeftButton && idx.isValid()) {
        emit openRequested(idx.row());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void PatientGrid::wheelEvent(QWheelEvent* event)
{
    // Each notch is one Up or Down key press.
    const int notches = event->angleDelta().y() / 120;
    // Integer division drops partial notches: a delta of 60 moves nothing, and +120 (away from the
    // user) moves the cursor up one row.
    if (notches != 0)
        stepCursor(-notches);
    // Always accepted, so the table's own wheel scrolling never runs; the view follows the cursor
    // through scrollTo.
    event->accept();
}

}
