/*
 * Lists the logic's lines as checkable items in a fixed-width font. "Protocol" passes the indexes
 * of the checked rows to BaseSelectionLogic::choose and keeps the outcome for the caller. An
 * accepted outcome closes with accept. Otherwise any message is shown, translated, and the dialog
 * closes with reject.
 */
#include "ui/baseselectionwindow.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

BaseSelectionWindow::BaseSelectionWindow(const QList<TParm>& listed, const QStringList& selection, QWidget* parent)
    : QDialog(parent), m_logic(listed, selection)
{
    setWindowTitle(translate(BaseSelectionLogic::caption()));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(translate(BaseSelectionLogic::caption()), this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    m_list = new QListWidget(this);
    // The numbers are right-aligned in their four characters.
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Item order matches the logic's lines, so a row index is the index choose() receives.
    for (const QString& line : m_logic.lines()) {
        auto* item = new QListWidgetItem(line, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_list->setMinimumSize(380, 300);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* protocolButton = buttons->addButton(translate("Protocol"), QDialogButtonBox::AcceptRole);
    QPushButton* back = buttons->addButton(translate("Back"), QDialogButtonBox::RejectRole);
    connect(protocolButton, &QPushButton::clicked, this, &BaseSelectionWindow::protocol);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void BaseSelectionWindow::protocol()
{
    QList<int> checked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            checked << i;
    // The first item is only checked on screen: `checked` stays empty, so choose() still receives
    // an empty list.
    if (checked.isEmpty() && m_list->count() > 0)
        m_list->item(0)->setCheckState(Qt::Checked);
    // The outcome is stored before closing so that outcome() can be read after exec() returns.
    m_outcome = m_logic.choose(checked);
    if (m_outcome.accepted) {
        accept();
        return;
    }
    if (!m_outcome.message.isEmpty())
        show_message(translate(m_outcome.message), this);
    reject();
}

}
