/*
 * Builds the data server dialog: a form seeded from DataServerLogic::fields, a read-only table of
 * the outgoing queue, and Save and Back buttons. Save gathers the four field values into the
 * logic's save and accepts. Back rejects without saving anything. The queue table is filled once
 * at construction and again whenever fillQueue is called.
 */
#include "ui/dataserverwindow.h"

#include "core/datetext.h"
#include "core/translation.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

DataServerWindow::DataServerWindow(TOptionData& options, std::function<void(const TOptionData&)> save,
                                   std::function<void()> configureConnection, QWidget* parent)
    : QDialog(parent)
    , m_logic(options, std::move(save))
    , m_name(new QLineEdit(this))
    , m_port(new QLineEdit(this))
    , m_apn(new QLineEdit(this))
    , m_auto(new QCheckBox(translate("Upload automatically after measurement"), this))
    , m_queue(new QTableWidget(this))
{
    setObjectName(QStringLiteral("dataServerWindow"));
    setWindowTitle(translate("Data Server"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The fields are read once here. Edits change the options only through Save.
    const DataServerLogic::Fields f = m_logic.fields();
    m_name->setText(f.name);
    m_port->setText(f.port);
    m_apn->setText(f.apn);
    m_auto->setChecked(f.autoUpload);
    form->addRow(translate("Name or IP"), m_name);
    form->addRow(translate("Port"), m_port);
    form->addRow(translate("Access point name (for GSM modem)"), m_apn);
    form->addRow(QString(), m_auto);
    layout->addLayout(form);

    auto* queueBox = new QGroupBox(translate("Outgoing queue"), this);
    auto* queueLayout = new QVBoxLayout(queueBox);
    auto* notice = new QLabel(DataServerLogic::sendingNotice(), queueBox);
    notice->setWordWrap(true);
    queueLayout->addWidget(notice);
    // Three read-only columns with whole-row selection. The name column stretches; size and date
    // are sized to their contents after filling.
    m_queue->setColumnCount(3);
    m_queue->setHorizontalHeaderLabels({translate("File"), translate("Size"), translate("Date")});
    m_queue->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_queue->verticalHeader()->hide();
    m_queue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_queue->setSelectionBehavior(QAbstractItemView::SelectRows);
    queueLayout->addWidget(m_queue);
    layout->addWidget(queueBox, 1);

    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(translate("Save"), this);
    auto* back = new QPushButton(translate("Back"), this);
    // The configure button exists only when a callback was given. The lambda holds its own copy of
    // the function, so the argument need not outlive the constructor.
    if (configureConnection) {
        auto* configure = new QPushButton(translate("Configure connection"), this);
        buttons->addWidget(configure);
        connect(configure, &QPushButton::clicked, this, [configureConnection] { configureConnection(); });
    }
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // The values are listed in the same order fields() supplies them: name, port, access
        // point, auto-upload.
        m_logic.save({m_name->text(), m_port->text(), m_apn->text(), m_auto->isChecked()});
        accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    fillQueue();
    resize(560, 460);
}

void DataServerWindow::fillQueue()
{
    const QList<DataServerLogic::QueuedFile> files = m_logic.queue();
    // The row count is set first, then every row gets its three items.
    m_queue->setRowCount(static_cast<int>(files.size()));
    for (int r = 0; r < files.size(); ++r) {
        const auto& f = files[r];
        m_queue->setItem(r, 0, new QTableWidgetItem(f.name));
        // Sizes round up to whole kilobytes: 0 bytes gives 0 KB, 1 gives 1 KB, 1024 gives 1 KB,
        // and 1025 gives 2 KB.
        m_queue->setItem(r, 1, new QTableWidgetItem(QStringLiteral("%1 KB").arg((f.size + 1023) / 1024)));
        // The date is written by date_text and followed by the hour and minute on a 24-hour clock.
        m_queue->setItem(r, 2, new QTableWidgetItem(date_text(f.modified.date()) + QLatin1Char(' ')
                                                     + f.modified.time().toString(QStringLiteral("HH:mm"))));
    }
    // Sized after filling so the widths fit the longest size and date now shown.
    m_queue->resizeColumnToContents(1);
    m_queue->resizeColumnToContents(2);
}

}
