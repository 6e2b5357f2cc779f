#pragma once

// The examination protocol: what it says, built from the patient, the analysed
// measurements and the report settings, before anything is painted. Single form (one
// measurement), averaged form (the means of several) and dynamic form (measurements
// compared with a base). The texts are translated into the interface language.

#include "analysis/parametertable.h"
#include "core/optiondata.h"
#include "core/protocoloptions.h"
#include "core/reqs.h"
#include "core/tparm.h"
#include "core/tpatient.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>

namespace tv {

enum class ProtocolKind { Single, Averaged, Dynamic };

struct ProtocolInput {
    ProtocolKind kind = ProtocolKind::Single;
    TPatient patient;
    // Analysed measurements in list order: the one shown (single form), those averaged
    // (averaged form), or those compared with the base (dynamic form).
    QList<TParm> measurements;
    // Dynamic form: the base values (the running pairwise mean of the base measurements).
    std::array<double, kParameterCount> base{};
    // Dynamic form: one line per selected treatment scheme.
    QStringList schemeLines;
    TOptionData options;
    TReqs reqs;
    ProtocolOptions flags = ProtocolOptions::defaults();
    QDate today = QDate::currentDate();
    QString normativeSet; // empty: the settings' `minmaxfile`
    bool severalPatients = false; // patient fields hidden
};

struct ProtocolRow {
    int parameter = 0;
    int number = 0; // within its section, counted over the printed rows
    QString name, unit, actual, due, estimation;
    bool actualRed = false, estimationRed = false;
    int scaleBox = 0; // 1 .. 5: the five-box scale is drawn with this box black
};

struct ProtocolSection {
    QString title;
    QList<ProtocolRow> rows;
};

struct DynamicColumn {
    QString date, time;
    std::array<QString, kParameterCount> value;
    std::array<QString, kParameterCount> change; // "+2.5 %"
};

struct ProtocolContent {
    ProtocolKind kind = ProtocolKind::Single;
    // Header.
    QString institution, division, title, method;
    QList<QPair<QString, QString>> patientFields; // caption, value: only those shown
    QString date, time, bp;                        // single form
    QString period;                                // averaged and dynamic forms
    // Results.
    QList<ProtocolSection> sections;
    bool estimationShown = false;
    QStringList normativeNote;
    bool manuallyCorrected = false;
    // Medical conclusion (empty when its option is off).
    bool conclusionShown = false;
    QString percentileClass;
    QStringList conclusion; // paragraphs
    QString doctorConclusion; // the conclusion typed in the review window
    std::array<QString, 3> drugClasses;
    QStringList formalized;
    bool oscillogramShown = false;
    // Dynamic form.
    std::array<QString, kParameterCount> baseValues;
    QList<DynamicColumn> dynamicColumns;
    QStringList conditionsLines;
    QStringList schemeLines;
    // Signing part.
    QString doctor, address;
    QString printedOn; // "dd.mm.yyyy"
};

// Only the common header of a report on the patient: the requisites, the patient block
// and the period of the measurements ("From ... till ... total: n"; empty without any).
ProtocolContent protocol_header(const ProtocolInput& input);

// The medical conclusion's blood-pressure and card texts, and the rest of the content.
ProtocolContent build_protocol(const ProtocolInput& input);

// Every caption of the protocol in the order of the page (tests and the tool check with it).
QStringList protocol_texts(const ProtocolContent& content);

} // namespace tv
