/*
 * Two panels stacked in one widget let the user correct a reviewed record through ReviewLogic. The
 * marker panel has four radio buttons that choose a point and moves that point with a click on the
 * oscillogram (pick); the manual panel takes typed SBP, DBP and HR. All edit state lives in the
 * logic's markerEdit; the panels read it back in refreshCorrection and otherwise only call begin,
 * pick, apply, back or cancel. Opening one panel hides the other. The use, back and cancel actions
 * hide their panel and emit recordChanged, except Back on the manual panel, which only hides it;
 * cursor changes emit cursorChanged so the chart is redrawn.
 */
#include "ui/correctionpanels.h"

#include "core/translation.h"
#include "screens/reviewlogic.h"
#include "ui/questionwindow.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tv {

CorrectionPanels::CorrectionPanels(ReviewLogic& logic, QWidget* parent)
    : QWidget(parent)
    , m_logic(logic)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(buildCorrectionPanel());
    v->addWidget(buildManualPanel());
}

QPushButton* CorrectionPanels::addButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Buttons are kept by object name for button(); a second button with the same name would
    // replace the first in the map.
    m_buttons[name] = b;
    return b;
}

QPushButton* CorrectionPanels::button(const QString& name) const
{
    const auto it = m_buttons.find(name);
    // find is used rather than operator[], so an unknown name gives nullptr and adds nothing to
    // the map.
    return it == m_buttons.end() ? nullptr : it->second;
}

void CorrectionPanels::closeAll()
{
    // Only an open marker edit has state in the logic to put back; the manual panel holds nothing
    // there, so hiding it is enough.
    if (m_logic.markerEdit().open)
        m_logic.backCorrection();
    m_correctionPanel->hide();
    m_manualPanel->hide();
}

QWidget* CorrectionPanels::buildCorrectionPanel()
{
    m_correctionPanel = new QWidget(this);
    m_correctionPanel->setObjectName(QStringLiteral("correctionPanel"));
    m_correctionPanel->setStyleSheet(QStringLiteral("#correctionPanel { background: #fff6d8; }"));
    auto* v = new QVBoxLayout(m_correctionPanel);
    v->addWidget(new QLabel(translate("Choose a point, then click its new place on the oscillogram"), m_correctionPanel));
    auto* group = new QButtonGroup(m_correctionPanel);
    // Button ids 1 to 4 follow this order and are cast straight to Marker on click; markerChoice
    // and markerBox subtract 1 from the same numbering to index the arrays.
    const char* const names[4] = {"диастолическое", "среднее", "боковое", "систолическое"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        m_markerChoice[static_cast<std::size_t>(i)] = new QRadioButton(translate(names[i]), m_correctionPanel);
        group->addButton(m_markerChoice[static_cast<std::size_t>(i)], i + 1);
        auto* box = new QLineEdit(m_correctionPanel);
        // The boxes only show the logic's pressures; values change through pick, not typing.
        box->setReadOnly(true);
        box->setMaximumWidth(60);
        m_markerBoxes[static_cast<std::size_t>(i)] = box;
        grid->addWidget(m_markerChoice[static_cast<std::size_t>(i)], i, 0);
        grid->addWidget(box, i, 1);
    }
    v->addLayout(grid);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        m_logic.chooseMarker(static_cast<Marker>(id));
        // Refreshing after a choice fills the boxes and enables Use, now that a marker is set.
        refreshCorrection();
    });
    auto* row = new QHBoxLayout;
    auto* use = addButton(QStringLiteral("useCorrection"), translate("Use correction"), m_correctionPanel);
    auto* back = addButton(QStringLiteral("backCorrection"), translate("Back"), m_correctionPanel);
    auto* cancel = addButton(QStringLiteral("cancelCorrection"), translate("Cancel correction"), m_correctionPanel);
    for (QPushButton* b : {use, back, cancel})
        row->addWidget(b);
    v->addLayout(row);
    connect(use, &QPushButton::clicked, this, [this] {
        // With no marker chosen, Use leaves the panel open and writes nothing; refreshCorrection
        // keeps the button disabled in that state as well.
        if (m_logic.markerEdit().marker == Marker::none)
            return;
        // On a failed write the error is shown, yet the panel still closes and recordChanged is
        // still emitted, so the window shows what is actually stored.
        if (!m_logic.applyCorrection())
            show_message(translate(ReviewLogic::write_error()), this);
        m_correctionPanel->hide();
        emit recordChanged();
    });
    connect(back, &QPushButton::clicked, this, [this] {
        // Back puts the edit back without writing, so no error can occur here.
        m_logic.backCorrection();
        m_correctionPanel->hide();
        emit recordChanged();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!m_logic.cancelCorrection())
            show_message(translate(ReviewLogic::write_error()), this);
        m_correctionPanel->hide();
        emit recordChanged();
    });
    m_correctionPanel->hide();
    return m_correctionPanel;
}

QWidget* CorrectionPanels::buildManualPanel()
{
    m_manualPanel = new QWidget(this);
    m_manualPanel->setObjectName(QStringLiteral("manualPanel"));
    m_manualPanel->setStyleSheet(QStringLiteral("#manualPanel { background: #fff6d8; }"));
    auto* v = new QVBoxLayout(m_manualPanel);
    auto* grid = new QGridLayout;
    const char* const labels[3] = {"SBP", "DBP", "HR"};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QLineEdit(m_manualPanel);
        box->setMaximumWidth(60);
        m_manualBoxes[static_cast<std::size_t>(i)] = box;
        grid->addWidget(new QLabel(translate(labels[i]), m_manualPanel), i, 0);
        grid->addWidget(box, i, 1);
    }
    v->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto* use = addButton(QStringLiteral("useManual"), translate("Use correction"), m_manualPanel);
    auto* back = addButton(QStringLiteral("backManual"), translate("Back"), m_manualPanel);
    auto* cancel = addButton(QStringLiteral("cancelManual"), translate("Cancel correction"), m_manualPanel);
    for (QPushButton* b : {use, back, cancel})
        row->addWidget(b);
    v->addLayout(row);
    connect(use, &QPushButton::clicked, this, [this] {
        // The three texts go in box order SBP, DBP, HR; an empty result means success, and any
        // other text is a problem message, shown only after the panel has closed and the record
        // has been redrawn.
        const QString problem = m_logic.applyManualInput(m_manualBoxes[0]->text(), m_manualBoxes[1]->text(),
                                                          m_manualBoxes[2]->text());
        m_manualPanel->hide();
        emit recordChanged();
        if (!problem.isEmpty())
            show_message(translate(problem), this);
    });
    // Nothing was started in the logic for manual input, so Back only hides the panel.
    connect(back, &QPushButton::clicked, m_manualPanel, &QWidget::hide);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!m_logic.cancelCorrection())
            show_message(translate(ReviewLogic::write_error()), this);
        m_manualPanel->hide();
        emit recordChanged();
    });
    m_manualPanel->hide();
    return m_manualPanel;
}

void CorrectionPanels::openCorrection()
{
    // When the logic refuses, for example for a record that cannot be corrected, both panels stay
    // as they were.
    if (!m_logic.beginCorrection())
        return;
    m_manualPanel->hide();
    for (QRadioButton* r : m_markerChoice) {
        // A group with one checked button cannot be unchecked otherwise.
        r->setAutoExclusive(false);
        // Clearing every choice leaves markerEdit without a marker until the user clicks one,
        // which keeps Use disabled.
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    m_correctionPanel->show();
    refreshCorrection();
}

void CorrectionPanels::openManualInput()
{
    // A current record index below 1 means there is nothing to type values for.
    if (m_logic.current() < 1)
        return;
    if (m_logic.markerEdit().open)
        m_logic.backCorrection();
    m_correctionPanel->hide();
    const ManualInput in = m_logic.manualInput();
    m_manualBoxes[0]->setText(in.sbp);
    m_manualBoxes[1]->setText(in.dbp);
    m_manualBoxes[2]->setText(in.hr);
    m_manualPanel->show();
    // Focus goes to the SBP box, the first of the three.
    m_manualBoxes[0]->setFocus();
    // The chart is redrawn because a marker edit may just have been put back.
    emit cursorChanged();
}

void CorrectionPanels::pick(double seconds)
{
    // Clicks count only while a marker edit is open and a marker is chosen; pick's result says
    // whether the logic took the position.
    if (!m_logic.markerEdit().open || m_logic.markerEdit().marker == Marker::none)
        return;
    if (m_logic.pick(seconds))
        refreshCorrection();
}

void CorrectionPanels::refreshCorrection()
{
    const MarkerEdit& edit = m_logic.markerEdit();
    // Pressures 0 to 3 follow the same order as the boxes and the radio buttons.
    for (std::size_t i = 0; i < 4; ++i)
        m_markerBoxes[i]->setText(QString::number(edit.pressures[i]));
    button(QStringLiteral("useCorrection"))->setEnabled(edit.marker != Marker::none);
    emit cursorChanged();
}

}
