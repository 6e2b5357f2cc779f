/*
 * Shows a report in the Qt print preview with an added PDF save action, and prints a report
 * through the printer dialog without a preview. The dialog keeps the report in a shared pointer,
 * so the paint handler and savePdf render the same pages for as long as the dialog lives.
 * preview_report runs the dialog modally. print_report renders straight to the printer the user
 * chose.
 */
#include "ui/reportpreview.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QAction>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>

namespace tv {

ReportPreview::ReportPreview(report::Report report, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(std::make_shared<const report::Report>(std::move(report)))
{
    setWindowTitle(m_report->documentTitle.isEmpty() ? translate("Protocol") : m_report->documentTitle);
    resize(900, 1000);
    // The lambda captures the shared pointer rather than this, so every paintRequested repaint
    // renders from the kept report.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [report = m_report](QPrinter* printer) { report->render(*printer); });
    // The tool bar is looked up among the preview's own children; when none is found, no PDF
    // action is added and printing still works.
    if (auto* bar = findChild<QToolBar*>()) {
        QAction* pdf = bar->addAction(translate("Save as PDF"));
        connect(pdf, &QAction::triggered, this, [this] {
            const QString path = QFileDialog::getSaveFileName(this, translate("Save as PDF"), QString(),
                                                              QStringLiteral("PDF (*.pdf)"));
            if (!path.isEmpty())
                savePdf(path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
        });
    }
}

bool ReportPreview::savePdf(const QString& path)
{
    QString error;
    if (report::write_pdf(*m_report, path, &error))
        return true;
    // The failure reason filled in by write_pdf follows the translated prefix, and the preview
    // stays open.
    show_message(translate("Error writing") + QStringLiteral(": ") + error, this);
    return false;
}

void preview_report(report::Report report, QWidget* parent)
{
    ReportPreview preview(std::move(report), parent);
    preview.exec();
}

bool print_report(const report::Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.documentTitle);
    QPrintDialog dialog(&printer, parent);
    // A cancelled printer dialog returns false before anything is rendered; otherwise the result
    // of render is returned.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return report.render(printer);
}

}
