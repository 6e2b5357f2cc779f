/*
 * Lets the user pick a folder of signal files, lists the files and runs the import logic on the
 * chosen file or on every file from it onward. The window holds no results of its own: before a
 * run it copies its edit fields into the logic's scaleField, outputField and stepField, and
 * afterwards showFields copies the scale and output back. Long runs take keepGoing as a callback,
 * which keeps the window responsive and lets the Stop box end them.
 */
#include "ui/signalimportwindow.h"

#include "core/translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace tv {

SignalImportWindow::SignalImportWindow(const QString& folder, QWidget* parent)
    : QDialog(parent)
    , m_folders(new QFileSystemModel(this))
    , m_list(new QListWidget(this))
    , m_scale(new QLineEdit(this))
    , m_output(new QLineEdit(this))
    , m_step(new QLineEdit(this))
    , m_memo(new QPlainTextEdit(this))
    , m_stop(new QCheckBox(translate("Stop"), this))
{
    setWindowTitle(translate("Signal file import"));
    // The tree shows directories only, without . and .., starting from the top of the file system.
    // Every column except the name is hidden.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setRootPath(QString());
    auto* tree = new QTreeView(this);
    tree->setModel(m_folders);
    for (int c = 1; c < m_folders->columnCount(); ++c)
        tree->hideColumn(c);
    tree->setHeaderHidden(true);
    // The tree opens at the starting folder, which the last line of the constructor also lists.
    tree->setCurrentIndex(m_folders->index(folder));
    // The step field starts with the logic's own step text; the scale and output fields start
    // empty until a run fills them.
    m_step->setText(m_logic.stepField);
    m_memo->setReadOnly(true);

    auto* scale = new QPushButton(translate("Pressure scale"), this);
    auto* fit = new QPushButton(translate("Fit cardiac output"), this);
    auto* count = new QPushButton(translate("Count cardiac output"), this);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(translate("Pressure scale"), this), 0, 0);
    fields->addWidget(m_scale, 0, 1);
    fields->addWidget(scale, 0, 2);
    fields->addWidget(new QLabel(translate("Cardiac output"), this), 1, 0);
    fields->addWidget(m_output, 1, 1);
    fields->addWidget(fit, 1, 2);
    fields->addWidget(new QLabel(translate("Step"), this), 2, 0);
    fields->addWidget(m_step, 2, 1);
    fields->addWidget(m_stop, 2, 2);
    fields->addWidget(count, 3, 2);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(m_memo, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tree, 1);
    layout->addWidget(m_list, 1);
    layout->addLayout(right, 1);

    connect(tree, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { openFolder(m_folders->filePath(index)); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { analyseSelected(); });
    // Return starts analysis only while the file list has focus, the same as a double-click.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, [this] { analyseSelected(); });
    // Scale works on the selected file with the typed scale.
    connect(scale, &QPushButton::clicked, this, [this] {
        m_logic.select(m_list->currentRow());
        m_logic.scaleField = m_scale->text();
        m_logic.scale();
        showFields();
    });
    // Fit does not reselect the file, so it works on whatever file the logic has selected. Stop is
    // cleared first so that a tick left from an earlier run does not end this one at once.
    connect(fit, &QPushButton::clicked, this, [this] {
        m_logic.scaleField = m_scale->text();
        m_logic.outputField = m_output->text();
        m_logic.stepField = m_step->text();
        m_stop->setChecked(false);
        m_logic.fitOutput([this] { return keepGoing(); });
        showFields();
    });
    connect(count, &QPushButton::clicked, this, [this] {
        m_logic.select(m_list->currentRow());
        m_stop->setChecked(false);
        // Analysis runs from the selected file onward. Afterwards the list moves to the file the
        // logic reached, and the memo shows the logic's lines.
        m_logic.analyseRest([this] { return keepGoing(); });
        m_list->setCurrentRow(m_logic.current());
        m_memo->setPlainText(m_logic.memo.join(QLatin1Char('\n')));
        showFields();
    });
    openFolder(folder);
}

// The list is refilled from the logic's files. The first file is selected when there is one;
// otherwise no row is current.
void SignalImportWindow::openFolder(const QString& folder)
{
    m_logic.setFolder(folder);
    m_list->clear();
    m_list->addItems(m_logic.files());
    if (!m_logic.files().isEmpty())
        m_list->setCurrentRow(0);
}

void SignalImportWindow::analyseSelected()
{
    m_logic.select(m_list->currentRow());
    m_logic.analyse();
    showFields();
}

void SignalImportWindow::showFields()
{
    m_scale->setText(m_logic.scaleField);
    m_output->setText(m_logic.outputField);
}

bool SignalImportWindow::keepGoing()
{
    // The window answers (and its stop box can be ticked) between the steps.
    QApplication::processEvents();
    // The fields show the progress so far, and false is returned once Stop is ticked.
    showFields();
    return !m_stop->isChecked();
}

} // namespace tv
