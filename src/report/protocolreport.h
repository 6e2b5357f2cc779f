#pragma once

// The examination protocol laid out on pages: the common header, the result table, the
// medical conclusion, the oscillogram and the signing part.

#include "report/examinationprotocol.h"
#include "report/report.h"

namespace tv {

// `oscillogram` draws the measurement's oscillogram (the single form, when its option is
// on); without it the block is left out.
report::Report protocol_report(const ProtocolContent& content, const report::PaintRoutine& oscillogram = {});

// The common header of every report: institution and division, the title, the method
// line and the patient block, for `width` millimetres.
report::ReportBand report_header(const QString& institution, const QString& division, const QString& title,
                                 const QString& method, const QList<QPair<QString, QString>>& patientFields,
                                 double width);
// The page footer of every report: "Measured by TAVRIN" and the page number.
report::ReportBand report_footer(double width);

// The five-box scale beside a "Normal" estimation, box `box` (1 .. 5) black.
void paint_normal_scale(QPainter& painter, const QRectF& target, int box);

} // namespace tv
