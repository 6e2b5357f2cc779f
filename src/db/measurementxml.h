#pragma once

#include "core/tparm.h"

#include <QString>

namespace tv {

// The <measurement> text of one measurement: its values, the packed samples and the raw
// readings as hex, in the fixed element order other systems read. Texts are XML-escaped
// (&, <, >) so that any XML reader accepts the document.
QString measurement_xml(const TParm& parm, const QString& patientId, const SignalScale& scale);

}  // namespace tv
