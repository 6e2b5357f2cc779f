#pragma once

// The print preview of any report, and printing without it: the one way the program prints.

#include "report/report.h"

#include <QPrintPreviewDialog>

#include <memory>

class QWidget;

namespace tv {

// A print preview of `report` (kept by the dialog). Its tool bar prints; "Save as PDF"
// writes the same pages to a file.
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    explicit ReportPreview(report::Report report, QWidget* parent = nullptr);
    const report::Report& report() const { return *m_report; }
    // Writes the report to `path`; false with the reason shown to the user.
    bool savePdf(const QString& path);

private:
    std::shared_ptr<const report::Report> m_report;
};

// Opens the preview modally ("Completing protocol, please wait" is shown by the caller
// while the content is built).
void preview_report(report::Report report, QWidget* parent = nullptr);
// The printer dialog, then the pages; false when cancelled or not printed.
bool print_report(const report::Report& report, QWidget* parent = nullptr);

}
