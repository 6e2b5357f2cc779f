/*
 * Two editable combo boxes let the user pick or type the conditions and conclusion texts of the
 * shown measurement, and manage the stored lists behind them. An edit flows from a box into
 * commitText, which compares it with the record, asks ReviewLogic to store it and then calls fill
 * to reload both boxes from the logic. The m_filling flag stops the signals raised by that reload
 * from committing again. An event filter on each popup view turns the Delete key into removal of a
 * list entry.
 */
#include "ui/reviewtextlists.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tv {

ReviewTextLists::ReviewTextLists(ReviewLogic& logic, QWidget* parent)
    : QWidget(parent)
    , m_logic(logic)
{
    auto* row = new QGridLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* page = this;
    const struct {
        ReviewLogic::TextList which;
        const char* name;
        const char* caption;
    } lists[] = {{ReviewLogic::TextList::conditions, "conditions", TV_TR_NOOP("Conditions")},
                 {ReviewLogic::TextList::conclusion, "conclusion", TV_TR_NOOP("Conclusion")}};
    int column = 0;
    for (const auto& l : lists) {
        auto* box = new QComboBox(page);
        box->setObjectName(QString::fromLatin1(l.name));
        box->setEditable(true);
        // NoInsert keeps typed text out of the item list; the list changes only through the logic
        // and fill.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The filter sits on the popup view rather than the box, so Delete is caught only while
        // the list is open.
        box->view()->installEventFilter(this);
        // column indexes m_textLists, so entry 0 is conditions and entry 1 is conclusion, the
        // order that fill, commitPending and eventFilter assume.
        m_textLists[static_cast<std::size_t>(column)] = box;
        // Labels go in the even grid columns and boxes in the odd ones: 0 and 1 for conditions, 2
        // and 3 for conclusion.
        row->addWidget(new QLabel(translate(l.caption), page), 0, column * 2);
        row->addWidget(box, 0, column * 2 + 1);
        const ReviewLogic::TextList which = l.which;
        // Enter or leaving the box commits the text; an unchanged text writes nothing.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box, which] { commitText(box, which); });
        // Both signals can fire for one edit; the comparison in commitText skips any call whose
        // text already matches the record.
        connect(box, &QComboBox::activated, this, [this, box, which](int) { commitText(box, which); });
        ++column;
    }
}

void ReviewTextLists::commitText(QComboBox* box, ReviewLogic::TextList which)
{
    // Nothing is written while no measurement is shown (current below 1), or while fill or a
    // deletion is changing the boxes.
    if (m_logic.current() < 1 || m_filling)
        return;
    // The box text is compared trimmed with the stored text, so adding only leading or trailing
    // spaces writes nothing.
    const QString shown = which == ReviewLogic::TextList::conditions ? m_logic.record().cond : m_logic.record().add3;
    if (box->currentText().trimmed() == shown)
        return;
    const QString problem = m_logic.commitText(which, box->currentText());
    // fill runs before the message, so the boxes show what the logic actually kept even when it
    // refused the text.
    fill();
    if (!problem.isEmpty())
        show_message(translate(problem), this);
}

void ReviewTextLists::commitPending()
{
    // A text typed but not yet committed (the navigation buttons take no focus) is kept.
    commitText(m_textLists[0], ReviewLogic::TextList::conditions);
    commitText(m_textLists[1], ReviewLogic::TextList::conclusion);
}

void ReviewTextLists::fill()
{
    m_filling = true;
    // Index 0 is conditions and 1 is conclusion in both arrays, matching the order of m_textLists.
    const QStringList* lists[2] = {&m_logic.conditionsList(), &m_logic.conclusionsList()};
    const QString texts[2] = {m_logic.record().cond, m_logic.record().add3};
    for (std::size_t i = 0; i < 2; ++i) {
        QComboBox* box = m_textLists[i];
        box->clear();
        box->addItems(*lists[i]);
        box->setCurrentText(texts[i]);
        // With no measurement shown, both boxes are disabled.
        box->setEnabled(m_logic.current() > 0);
    }
    m_filling = false;
}

bool ReviewTextLists::eventFilter(QObject* watched, QEvent* event)
{
    // The Delete key in an open list removes the highlighted entry and clears the text.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        for (std::size_t i = 0; i < 2; ++i) {
            QComboBox* box = m_textLists[i];
            if (watched != box->view())
                continue;
            // The view's current row is the highlighted entry; -1 means none is highlighted, and
            // the key is still consumed.
            const int index = box->view()->currentIndex().row();
            if (index < 0)
                return true;
            m_logic.deleteListEntry(i == 0 ? ReviewLogic::TextList::conditions : ReviewLogic::TextList::conclusion,
                                     index);
            // m_filling is raised so the text changes made by removeItem and setCurrentText do not
            // commit anything.
            m_filling = true;
            box->removeItem(index);
            box->setCurrentText(QString());
            m_filling = false;
            // Returning true keeps the popup from handling Delete itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}
