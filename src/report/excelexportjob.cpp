/*
 * Loads each requested patient by key into a fresh WorkstationSession and lets ReviewLogic fill
 * that session's measurements under the given options. The results are collected in key order, and
 * the function stops at the first key that cannot be read.
 */
#include "report/excelexportjob.h"

#include "core/optiondata.h"
#include "db/patientstore.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"

namespace tv {

bool load_excel_patients(Tdbform& db, const TOptionData& options, const QStringList& ids, QList<ExcelPatient>& out,
                         QString* missing)
{
    out.clear();
    TOptionData opt = options;
    for (const QString& id : ids) {
        WorkstationSession session;
        // The key comparison also rejects a load that succeeds but yields a different patient.
        if (!load_patient_by_id(session.patient, id, db, session.patientValues) || session.patient.id != id) {
            if (missing)
                *missing = id;
            return false;
        }
        ReviewLogic list(db, opt, session);
        if (!list.readList()) {
            if (missing)
                *missing = id;
            return false;
        }
        out.append({session.patient, session.measurements});
    }
    return true;
}

}
