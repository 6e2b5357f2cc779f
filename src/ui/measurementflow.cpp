/*
 * Runs a live measurement from the main window and passes a successful one on to review.
 * run_measurement loads the patient into the session or clears it, and opens the serial link. It
 * then runs MeasureWindow modally over a MeasureWindowLogic. Last, it either stores the record
 * through open_fresh_record or reports the result's message. open_fresh_record shows the
 * hand-over's messages and advice in a single box and returns the stored id.
 */
#include "ui/measurementflow.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "db/patientstore.h"
#include "device/portmap.h"
#include "device/porttype.h"
#include "device/serialportstream.h"
#include "screens/freshmeasurement.h"
#include "screens/measurewindowlogic.h"
#include "screens/workstationsession.h"
#include "ui/measurewindow.h"
#include "ui/questionwindow.h"

namespace tv {

QString open_fresh_record(QWidget* parent, Tdbform& db, TOptionData& options, WorkstationSession& session,
                          const LiveMeasurement& measurement, const QString& conditions)
{
    ReviewLogic review(db, options, session);
    const LiveHandOver h = hand_over_live_measurement(review, session, measurement, conditions);
    // Until the review window shows the record, its messages and advice are told here.
    QStringList lines = h.open.messages;
    lines << h.open.advice;
    // Empty entries are dropped, so a hand-over with neither messages nor advice shows no box at
    // all; the rest are joined one per line.
    lines.removeAll(QString());
    if (!lines.isEmpty())
        show_message(lines.join(QLatin1Char('\n')), parent);
    return h.idM;
}

MeasurementOutcome run_measurement(QWidget* parent, Tdbform& db, TOptionData& options, SecretStore* secrets,
                                   WorkstationSession& session, const QString& patientId,
                                   const MeasurementPort& port)
{
    MeasurementOutcome out;
    // An empty id or "0" counts as no patient without any lookup; a failed lookup does the same,
    // and the session's patient is cleared so the run goes on with age -1 and no patient selected.
    const bool patient = !patientId.isEmpty() && patientId != QLatin1String("0")
        && find_patient(session.patient, patientId, db, session.patientValues) == PatientLookup::Found;
    if (!patient)
        clear_patient(session.patient);

    // A path given for this run, such as the demo's simulator, wins over the settings; otherwise
    // the settings' port and port path are resolved into a device path.
    const QString path = port.sessionPath.isEmpty() ? PortMap::resolve(options.Port, options.PortPath) : port.sessionPath;
    SerialPortStream stream(path, port_type(options.devtype).baud);
    MeasureWindowLogic::Context context;
    context.ageYears = patient ? session.patient.age : -1;
    context.patientSelected = patient;
    // The session's last measurement lends its conditions as this run's default; with no earlier
    // measurement the context keeps its own.
    if (!session.measurements.isEmpty())
        context.conditions = session.measurements.last().cond;
    // The callback captures `options` by reference, which holds because the logic that may call it
    // lives only inside this function.
    context.saveSettings = [&options, secrets] { save_settings(options, secrets); };
    MeasureWindowLogic logic(&stream, options, session.repeatInterval, context);

    auto report = [&out, parent](const QString& message) {
        out.message = message;
        if (!message.isEmpty())
            show_message(message, parent);
    };
    // When the link cannot be opened the window is never shown; the failure's message is reported
    // and returned at once.
    if (!logic.open()) {
        out.result = logic.result();
        report(MeasureWindowLogic::resultMessage(out.result, false));
        return out;
    }
    {
        // The window lives in its own scope so it is destroyed before the result is read. When the
        // logic already finished during open() the dialog is not run.
        MeasureWindow window(logic, parent);
        if (!logic.isFinished())
            window.exec();
    }
    out.result = logic.result();
    // Only a calibrated link updates the session's live scale; other protocols leave the previous
    // scale in place.
    if (logic.output().protocol == LinkProtocol::Calibrated)
        session.liveScale = logic.output().scale;
    out.cuffFault = logic.cuffFault();
    // On a stored measurement `out.message` stays empty, even though open_fresh_record may already
    // have shown its own lines.
    if (MeasureWindowLogic::isMeasurement(out.result, out.cuffFault)) {
        out.storedId = open_fresh_record(parent, db, options, session, logic.output(), logic.conditions());
        return out;
    }
    report(MeasureWindowLogic::resultMessage(out.result, out.cuffFault));
    return out;
}

}
