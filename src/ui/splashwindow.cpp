/*
 * A frameless splash window that shows a bold title, the version and a caption over a status line,
 * and keeps a log of every status it displays. Callers call setStatus once per window they build
 * and showAlmostReady at the end. Both store the text in the history and then run pending events
 * so the label repaints while startup holds the GUI thread. creationSteps supplies the fixed list
 * of step names.
 */
#include "ui/splashwindow.h"
#include "core/translation.h"
#include "core/version.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tv {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_caption(new QLabel(translate("Creating form:"), this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("splash"));
    auto* title = new QLabel(QStringLiteral("ORTEN - TAVRIN"), this);
    QFont big = title->font();
    // Doubles the default point size and makes it bold, so a 9 pt default becomes an 18 pt title.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(translate("Version %1").arg(QString::fromLatin1(tv::version())), this);
    version->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addSpacing(12);
    layout->addWidget(m_caption);
    layout->addWidget(m_status);
    setMinimumSize(420, 200);
}

void SplashWindow::setStatus(const QString& status)
{
    m_status->setText(status);
    m_history << status;
    // Pending events are processed here because startup work keeps the event loop busy, so without
    // this the new text would not paint until that work ended.
    QCoreApplication::processEvents();
}

void SplashWindow::showAlmostReady()
{
    m_status->clear();
    // The caption is hidden, so only the final text remains visible under the version.
    m_caption->hide();
    m_status->setText(QStringLiteral("Почти готово..."));
    // The history takes the label's own text, so the logged entry matches exactly what was shown.
    m_history << m_status->text();
    QCoreApplication::processEvents();
}

// The list is a function-local static, built once on the first call, so the returned reference
// stays valid for the rest of the program.
const QStringList& SplashWindow::creationSteps()
{
    // These service texts stay Russian in every interface language.
    static const QStringList steps = {
        QStringLiteral("Индикатор"),
        QStringLiteral("База данных"),
        QStringLiteral("Осциллограмма"),
        QStringLiteral("Динамический протокол"),
        QStringLiteral("Графики"),
        QStringLiteral("Преобразование архивов"),
        QStringLiteral("Форма-запрос"),
        QStringLiteral("Редактирование показателей"),
        QStringLiteral("Печать графиков"),
        QStringLiteral("Служебная"),
        QStringLiteral("Тест ОРТЕН"),
        QStringLiteral("Контроль прибора"),
        QStringLiteral("Настройки монитора"),
        QStringLiteral("Отчет по исследованию ВД"),
    };
    return steps;
}

}
