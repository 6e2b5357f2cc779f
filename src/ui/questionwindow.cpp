/*
 * Builds the program's modal question and message dialog and wraps it in two blocking helpers. The
 * constructor lays out a selectable, centred, word-wrapped label above a centred row of two
 * buttons wired to accept and reject. setQuestion or setMessage then fills the texts and decides
 * which buttons are visible. show_message and ask_question each create a window on the stack, turn
 * carriage returns into line breaks and run exec until the user answers.
 */
#include "ui/questionwindow.h"
#include "core/translation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

QuestionWindow::QuestionWindow(QWidget* parent)
    : QDialog(parent)
    , m_text(new QLabel(this))
    , m_yes(new QPushButton(this))
    , m_no(new QPushButton(this))
{
    setWindowTitle(QApplication::applicationName());
    setModal(true);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(320);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Yes accepts and No rejects, so exec returns Accepted only through Yes. Closing the window
    // from its frame rejects as well.
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

void QuestionWindow::setQuestion(const QString& text, const QString& yesCaption, const QString& noCaption)
{
    m_text->setText(text);
    // An empty caption falls back to the translated default, so the empty defaults of ask_question
    // give Yes and No.
    m_yes->setText(yesCaption.isEmpty() ? translate("Yes") : yesCaption);
    m_no->setText(noCaption.isEmpty() ? translate("No") : noCaption);
    // Both buttons are shown again because an earlier setMessage on the same window may have
    // hidden No.
    m_yes->show();
    m_no->show();
    m_yes->setDefault(true);
}

void QuestionWindow::setMessage(const QString& text)
{
    m_text->setText(text);
    // Message mode reuses the Yes button as the single Back button, so a message's exec returns
    // Accepted when Back is pressed.
    m_yes->setText(translate("Back"));
    m_yes->show();
    m_no->hide();
    m_yes->setDefault(true);
}

QString QuestionWindow::text() const
{
    return m_text->text();
}

void show_message(const QString& text, QWidget* parent)
{
    QuestionWindow window(parent);
    // Texts may carry the older "\r" line breaks.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    window.setMessage(shown);
    window.exec();
}

bool ask_question(const QString& text, QWidget* parent, const QString& yesCaption, const QString& noCaption)
{
    QuestionWindow window(parent);
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    window.setQuestion(shown, yesCaption, noCaption);
    // Only Yes accepts, so No, Escape or closing the window all return false.
    return window.exec() == QDialog::Accepted;
}

}
