// add-patient: insert one patient and print the new id.
#include "admincontext.h"

#include "core/tpatient.h"
#include "db/patientstore.h"
#include "screens/patientcardrules.h"

#include <QDate>
#include <QTextStream>

#include <cmath>

namespace tv::admin {

namespace {
int fail(const QString& message)
{
    QTextStream(stderr) << "add-patient: " << message << '\n';
    return 2;
}

int run_add_patient(AdminContext& ctx, const QStringList& args)
{
    bool has = false;
    TPatient p;
    p.namp = option_value(args, QStringLiteral("name"), &has).trimmed();
    if (!has || p.namp.isEmpty())
        return fail(QStringLiteral("--name is required"));
    p.b_date = QDate::fromString(option_value(args, QStringLiteral("birth")), Qt::ISODate);
    if (!p.b_date.isValid())
        return fail(QStringLiteral("--birth must be a date YYYY-MM-DD"));
    const QString sex = option_value(args, QStringLiteral("sex")).toUpper();
    if (sex == QLatin1String("M"))
        p.sex = QStringLiteral("M");
    else if (sex == QLatin1String("F"))
        p.sex = QStringLiteral("W"); // the stored letter of a female patient
    else
        return fail(QStringLiteral("--sex must be M or F"));
    bool ok = false;
    p.height = option_value(args, QStringLiteral("height")).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--height must be whole centimetres"));
    const QString weight = option_value(args, QStringLiteral("weight"));
    p.weight = weight.toDouble(&ok);
    if (!ok || !std::isfinite(p.weight))
        return fail(QStringLiteral("--weight must be kilograms, not ") + weight);
    // The card's own rules: a birth date in the future, a body measure no patient has
    // (NaN included) or a name longer than its column is refused, never stored or cut.
    PatientCard card;
    card.patient = p;
    const QStringList problems = PatientCardRules::validate(card, QDate::currentDate());
    if (!problems.isEmpty())
        return fail(problems.join(QStringLiteral("; ")));

    if (!ctx.open_database("add-patient"))
        return 1;
    if (!insert_patient(*ctx.db, p)) {
        QTextStream(stderr) << "add-patient: the patient was not stored; see " << ctx.db->error_log().path() << '\n';
        return 1;
    }
    QTextStream(stdout) << p.id << '\n';
    return 0;
}

const CommandRegistration reg({QStringLiteral("add-patient"),
                               QStringLiteral("add-patient --name N --birth YYYY-MM-DD --sex M|F --height CM --weight KG"),
                               run_add_patient});
}

}
