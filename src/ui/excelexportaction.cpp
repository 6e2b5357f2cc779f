/*
 * Decides which patients to export and writes them to an .xlsx workbook. patients_to_export turns
 * the marked ids or the current id into the list. send_patients_to_excel gets a target path, by
 * asking the user only when none is given, then loads the patients, writes the workbook and
 * reports any failure in a message.
 */
#include "ui/excelexportaction.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "report/excelexportjob.h"
#include "ui/questionwindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace tv {

QStringList patients_to_export(const QStringList& marked, const QString& currentId)
{
    if (!marked.isEmpty())
        return marked;
    // An empty id or "0" counts as no current patient. The resulting empty list makes
    // send_patients_to_excel show "Please select patients".
    if (currentId.isEmpty() || currentId == QLatin1String("0"))
        return {};
    return {currentId};
}

bool send_patients_to_excel(Tdbform& db, const TOptionData& options, const QStringList& ids, QWidget* parent,
                            const QString& path)
{
    if (ids.isEmpty()) {
        show_message(translate("Please select patients"), parent);
        return false;
    }
    QString target = path;
    if (target.isEmpty()) {
        target = QFileDialog::getSaveFileName(parent, translate("Send selected to Excel"),
                                              QDir::home().filePath(QStringLiteral("patients.xlsx")),
                                              translate("Excel workbooks") + QStringLiteral(" (*.xlsx)"));
        if (target.isEmpty())
            return false;
        // Appends .xlsx when the chosen name lacks it. The check ignores case, so "A.XLSX" is kept
        // as it is.
        if (!target.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            target += QStringLiteral(".xlsx");
    }
    ExcelExport data;
    QString missing;
    QString error;
    // The wait cursor covers loading and writing. Writing is skipped when loading fails, and the
    // message then shows load's missing text instead of the writer's error.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = load_excel_patients(db, options, ids, data.patients, &missing);
    const bool written = loaded && write_excel_workbook(data, target, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        show_message(translate("The workbook could not be written") + QStringLiteral(": ")
                         + (loaded ? error : missing),
                     parent);
        return false;
    }
    // Only the interactive case, where no path was passed, offers to open the written workbook.
    if (path.isEmpty() && ask_question(translate("Open the workbook?"), parent))
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    return true;
}

}
