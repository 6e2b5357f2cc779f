#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

namespace tv {

// Moves the list's cursor to a patient, to the first name or date match, or by a step. The
// list's keys are read in the background after each opening; a move asked before they are
// in is kept, and the moves are made in the order asked once they arrive, so the cursor
// lands where it would have landed with the keys at hand while the window keeps turning.
class PatientListCursor : public QObject {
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

    // The list the cursor searches; its rows are found only once its keys are read.
    class List {
    public:
        virtual ~List() = default;
        virtual bool isOpen() const = 0;
        virtual bool keysLoaded() const = 0;
        virtual int rowOfId(const QString& id) const = 0;
        virtual int findName(const QString& text) const = 0;
        virtual int findDate(const QString& text) const = 0;
    };
    // The view whose current row the cursor moves.
    class View {
    public:
        virtual ~View() = default;
        virtual void setCurrentRow(int row) = 0;
        virtual void stepCursor(int delta) = 0;
    };

    PatientListCursor(List& list, View& view, QObject* parent = nullptr);

    void moveTo(const Target& target);
    // True while moves wait for the keys.
    bool pending() const { return !m_pending.isEmpty(); }
    // The user chose a row himself: the waiting moves would take it away.
    void dropPending() { m_pending.clear(); }
    // Runs `action` once the waiting moves are made (at once when none waits).
    void whenSettled(const std::function<void()>& action);
    // The list's keys are in: the waiting moves are made, then the waiting actions run.
    // The owner connects the list's announcement of its keys to this.
    void keysArrived();

private:
    void apply(const Target& target);

    List& m_list;
    View& m_view;
    QVector<Target> m_pending;
    QVector<std::function<void()>> m_whenSettled;
};

}
