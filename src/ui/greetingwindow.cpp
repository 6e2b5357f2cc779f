/*
 * Builds a welcome dialog with a large bold title, a subtitle, the version text and a check box
 * preset from the constructor argument. The caller reads the check box back through showAtStart()
 * after the dialog closes.
 */
#include "ui/greetingwindow.h"
#include "core/translation.h"
#include "core/version.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

GreetingWindow::GreetingWindow(bool showAtStart, QWidget* parent)
    : QDialog(parent)
    , m_showAtStart(new QCheckBox(translate("Show this window at start"), this))
{
    setWindowTitle(translate("Welcome"));
    auto* title = new QLabel(QStringLiteral("ORTEN - TAVRIN"), this);
    QFont big = title->font();
    // Doubles the default point size, e.g. 9 becomes 18.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(translate("Oscillometric hemodynamics workstation"), this);
    text->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(translate("Version %1").arg(QString::fromLatin1(tv::version())), this);
    version->setAlignment(Qt::AlignCenter);
    auto* close = new QPushButton(translate("Close"), this);
    // Close is the default button, so Enter accepts the dialog.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    m_showAtStart->setChecked(showAtStart);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(version);
    layout->addSpacing(12);
    layout->addWidget(m_showAtStart);
    layout->addWidget(close, 0, Qt::AlignCenter);
}

bool GreetingWindow::showAtStart() const
{
    // Returns the check box's live state, so it reflects the user's choice when read after exec()
    // returns.
    return m_showAtStart->isChecked();
}

}
