#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

namespace tv {

class PatientGrid;
class PatientListModel;

// Moves the grid cursor to a patient, to the first name or date match, or by a step. The
// list's keys are read in the background after each opening; a move asked before they are
// in is kept, and the moves are made in the order asked once they arrive, so the cursor
// lands where it would have landed with the keys at hand while the window keeps turning.
class PatientListCursor : public QObject {
    Q_OBJECT
public:
    struct Target {
        enum class Kind { id, name, date, step };
        Kind kind = Kind::id;
        QString text;
        int step = 0;
        bool orFirst = false; // an id that is no longer listed: the first row

        static Target patient(const QString& id, bool orFirst = false);
        static Target name(const QString& text);
        static Target date(const QString& text);
        static Target stepBy(int rows);
    };

    PatientListCursor(PatientListModel& model, PatientGrid& grid, QObject* parent = nullptr);

    void moveTo(const Target& target);
    // True while moves wait for the keys.
    bool pending() const { return !m_pending.isEmpty(); }
    // The user chose a row himself: the waiting moves would take it away.
    void dropPending() { m_pending.clear(); }
    // Runs `action` once the waiting moves are made (at once when none waits).
    void whenSettled(const std::function<void()>& action);

private:
    void apply(const Target& target);
    void applyPending();

    PatientListModel& m_model;
    PatientGrid& m_grid;
    QVector<Target> m_pending;
};

}
