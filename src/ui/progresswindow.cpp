/*
 * Shows a caption and two progress bars during long work. Each bar starts in busy mode (range 0 to
 * 0) and hidden. Every setter processes pending events after its change, so the dialog repaints
 * while the caller keeps the thread busy. Bar numbers outside 0 and 1 are ignored.
 */
#include "ui/progresswindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tv {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_caption(new QLabel(this))
{
    setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QVBoxLayout(this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setMinimumWidth(360);
    layout->addWidget(m_caption);
    for (auto*& bar : m_bars) {
        bar = new QProgressBar(this);
        bar->setRange(0, 0);
        bar->hide();
        layout->addWidget(bar);
    }
}

void ProgressWindow::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    QCoreApplication::processEvents();
}

void ProgressWindow::setRange(int bar, int maximum)
{
    if (bar < 0 || bar > 1)
        return;
    // A negative maximum is clamped to 0, and only a positive maximum shows the bar.
    m_bars[bar]->setRange(0, qMax(0, maximum));
    m_bars[bar]->setVisible(maximum > 0);
    QCoreApplication::processEvents();
}

void ProgressWindow::setValue(int bar, int value)
{
    if (bar < 0 || bar > 1)
        return;
    m_bars[bar]->setValue(value);
    QCoreApplication::processEvents();
}

int ProgressWindow::value(int bar) const
{
    return (bar < 0 || bar > 1) ? 0 : m_bars[bar]->value();
}

bool ProgressWindow::barVisible(int bar) const
{
    // isHidden() is used rather than isVisible(), so the answer holds even while the dialog itself
    // is not shown.
    return bar >= 0 && bar <= 1 && !m_bars[bar]->isHidden();
}

}
