/*
 * Builds the <measurement> document of one measurement as a single string. XmlWriter keeps the
 * text in `out`, which starts with the opening tag, and measurement_xml adds each value through
 * the typed helpers. The two untagged hex blocks go in with raw, and a last raw call closes the
 * root. Reals take their shortest round-trip form and texts are escaped.
 */
#include "db/measurementxml.h"

#include "core/signalcodec.h"
#include "db/measurementstore.h"

#include <charconv>

namespace tv {

namespace {

// std::to_chars without a precision writes the shortest text that reads back as the same double,
// so 0.1 gives "0.1"; 64 characters are enough for any double.
QString shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

QString escaped(const QString& text)
{
    QString out = text;
    // '&' has to go first: replaced after '<', it would turn the "&lt;" just written into
    // "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

class XmlWriter {
public:
    void text(const char* tag, const QString& value) { element(tag, escaped(value)); }
    void integer(const char* tag, qint64 value) { element(tag, QString::number(value)); }
    void real(const char* tag, double value) { element(tag, shortest(value)); }
    void raw(const QString& value) { out += value; }
    // Starts open, and nothing here closes the root element; only the caller's final raw call
    // does.
    QString out = QStringLiteral("<measurement>");

private:
    void element(const char* tag, const QString& value)
    {
        // Tag names go in as given, without escaping; ("hr", "72") appends "<hr>72</hr>".
        out += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>') + value + QStringLiteral("</")
            + QLatin1String(tag) + QLatin1Char('>');
    }
};

}  // namespace

QString measurement_xml(const TParm& p, const QString& patientId, const SignalScale& scale)
{
    XmlWriter w;
    w.text("pid", patientId);
    w.text("mid", p.id_m);
    w.real("k", scale.kp);
    w.integer("offset", scale.offset);
    w.real("kamp", scale.kamp);
    w.integer("p_syst_i", p.p_sy);
    w.integer("p_diast_i", p.p_d);
    w.integer("p_syst", p.maxk);
    w.integer("p_diast", p.mink);
    w.integer("p_side", p.p_si);
    w.integer("p_middle", p.p_m);
    w.integer("p_stroke", p.p_break);
    w.integer("p_pulse", p.p_puls);
    w.real("bpa", p.v_ad);
    w.integer("hr", p.m_p);
    w.real("co", p.mo);
    w.real("ci", p.si);
    w.real("sv", p.uo);
    w.real("si", p.ui);
    w.real("vss", p.osv);
    w.real("lvsp", p.mslj);
    w.real("ee", p.r_e);
    w.integer("bfw", p.omega);
    w.integer("pwv", p.cpw);
    w.real("svc", p.ccc);
    w.integer("svr", p.pref);
    w.integer("spvr", p.f_upref);
    // The two signal blocks carry no tags: the packed samples, then readings 0..dcnt.
    w.raw(QString::fromStdString(to_hex(p.mdata.data(), p.mdata.size())));
    std::string adc;
    // readings_through_dcnt yields readings 0..dcnt, with unrecorded ones as 0, and encode_adc
    // turns them into the second hex block.
    encode_adc(readings_through_dcnt(p), p.dcnt, AdcEncoding::Full, adc);
    w.raw(QString::fromStdString(adc));
    w.integer("index_diast", p.p_dk);
    w.integer("index_middle", p.p_mk);
    w.integer("index_side", p.p_sik);
    w.integer("index_syst", p.p_syk);
    w.real("d_coeff", p.d_k);
    w.integer("amp_ns", p.amp_ns);
    w.integer("amp_m", p.amp_m);
    w.real("ds", p.ds);
    w.real("fs", p.fs);
    w.real("ca", p.ca);
    w.real("ca_rel", p.ca_rel);
    w.real("ca1", p.ca1);
    w.integer("w_upref", p.w_upref);
    w.integer("f_upref", p.f_upref);
    w.integer("q_upref", p.q_upref);
    w.real("time_v", p.time_v);
    w.integer("v_izgn", p.v_izgn);
    w.text("conclusion", p.add3);
    w.text("conditions", p.cond);
    w.raw(QStringLiteral("</measurement>"));
    return w.out;
}

}  // namespace tv
