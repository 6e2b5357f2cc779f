/*
 * Holds cursor moves asked for before the list's keys are loaded and replays them in order when
 * keysArrived is called. moveTo applies a target at once or queues it. apply turns a target into a
 * row search on the List or a step on the View. whenSettled defers actions until the queue drains.
 * Until keysArrived is called, or dropPending clears the queue, queued moves stay waiting.
 */
#include "screens/patientlistcursor.h"

#include <utility>

namespace tv {

PatientListCursor::Target PatientListCursor::Target::patient(const QString& id, bool orFirst)
{
    Target t;
    t.text = id;
    t.orFirst = orFirst;
    return t;
}

PatientListCursor::Target PatientListCursor::Target::name(const QString& text)
{
    Target t;
    t.kind = Kind::name;
    t.text = text;
    return t;
}

PatientListCursor::Target PatientListCursor::Target::date(const QString& text)
{
    Target t;
    t.kind = Kind::date;
    t.text = text;
    return t;
}

PatientListCursor::Target PatientListCursor::Target::stepBy(int rows)
{
    Target t;
    t.kind = Kind::step;
    t.step = rows;
    return t;
}

PatientListCursor::PatientListCursor(List& list, View& view, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_view(view)
{
}

void PatientListCursor::moveTo(const Target& target)
{
    // A step works on the pages alone, but after a waiting search it counts from the row
    // that search finds.
    const bool waits = target.kind == Target::Kind::step ? pending() : !m_list.keysLoaded() && m_list.isOpen();
    if (waits) {
        m_pending.append(target);
        return;
    }
    apply(target);
}

void PatientListCursor::whenSettled(const std::function<void()>& action)
{
    if (pending())
        m_whenSettled.append(action);
    else
        action();
}

void PatientListCursor::apply(const Target& target)
{
    int row = -1;
    switch (target.kind) {
    case Target::Kind::id:
        // An empty id finds nothing without asking the list; with orFirst, an id not found lands
        // on row 0.
        row = target.text.isEmpty() ? -1 : m_list.rowOfId(target.text);
        if (row < 0 && target.orFirst)
            row = 0;
        break;
    case Target::Kind::name:
        row = m_list.findName(target.text);
        break;
    case Target::Kind::date:
        row = m_list.findDate(target.text);
        break;
    case Target::Kind::step:
        m_view.stepCursor(target.step);
        return;
    }
    // A search with no match leaves the current row where it was.
    if (row >= 0)
        m_view.setCurrentRow(row);
}

void PatientListCursor::keysArrived()
{
    // Both queues are swapped out before they run, so anything queued meanwhile goes into a fresh
    // queue. Moves run before the settled actions.
    const QVector<Target> targets = std::exchange(m_pending, {});
    for (const Target& t : targets)
        apply(t);
    const QVector<std::function<void()>> actions = std::exchange(m_whenSettled, {});
    for (const auto& action : actions)
        action();
}

}
