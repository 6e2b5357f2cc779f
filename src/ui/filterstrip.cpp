/*
 * Shows whether a filter is in force and, on request, lists its conditions in readable form. It
 * reads the filter lists through a reference owned elsewhere, and only inside refresh, so the
 * owner must call refresh after changing the lists. The info button flips m_infoOpen and refreshes
 * the strip itself; "Use no filter" is only forwarded as noFilterClicked.
 */
#include "ui/filterstrip.h"

#include "core/translation.h"
#include "db/txfilter.h"
#include "screens/patientgridrules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// One line per condition: connector, field, comparison, value.
QString conditions_text(const QList<TXFilter>& rows, bool measurement)
{
    // Rows that valid_filter_row rejects are skipped. Each line starts with the connector's text,
    // and only connector 0 adds the field, operator and value. The value is HTML-escaped because
    // the label renders rich text.
    QStringList lines;
    for (const TXFilter& r : rows) {
        if (!valid_filter_row(r, measurement))
            continue;
        QString line = translate(kFilterConnectors[r.connector].shown).trimmed();
        if (r.connector == 0) {
            const char* field = measurement ? kMeasurementFilterFields[r.field].shown : kPatientFilterFields[r.field].shown;
            line += QLatin1Char(' ') + translate(field).trimmed() + QLatin1Char(' ')
                + translate(kFilterOperators[r.oper].shown) + QStringLiteral(" \u00AB") + r.value.toHtmlEscaped()
                + QStringLiteral("\u00BB");
        }
        lines << line.trimmed();
    }
    return lines.join(QStringLiteral("<br>"));
}

}

FilterStrip::FilterStrip(const TFilterLists& filters, QWidget* parent)
    : QWidget(parent)
    , m_filters(filters)
    , m_infoButton(new QPushButton(this))
    , m_info(new QLabel(this))
{
    setAutoFillBackground(true);
    auto* strip = new QVBoxLayout(this);
    strip->setContentsMargins(4, 2, 4, 2);
    auto* row = new QHBoxLayout;
    m_infoButton->setFlat(true);
    m_infoButton->setCursor(Qt::PointingHandCursor);
    auto* noFilter = new QPushButton(translate("Use no filter"), this);
    noFilter->setObjectName(QStringLiteral("stripNoFilter"));
    row->addWidget(m_infoButton);
    row->addStretch();
    row->addWidget(noFilter);
    strip->addLayout(row);
    QFont small(QStringLiteral("Verdana"), 7);
    small.setStyleHint(QFont::SansSerif);
    small.setBold(true);
    m_info->setFont(small);
    m_info->setTextFormat(Qt::RichText);
    m_info->hide();
    strip->addWidget(m_info);
    connect(m_infoButton, &QPushButton::clicked, this, [this] {
        m_infoOpen = !m_infoOpen;
        refresh();
    });
    connect(noFilter, &QPushButton::clicked, this, &FilterStrip::noFilterClicked);
}

void FilterStrip::refresh()
{
    QPalette pal = palette();
    // The background uses the in-force colour when hasRows reports rows and the plain window
    // colour otherwise.
    pal.setColor(QPalette::Window, QColor(QRgb(m_filters.hasRows() ? gridcolour::filterInForce : gridcolour::window)));
    setPalette(pal);
    m_infoButton->setText(m_infoOpen ? translate("Click to close filtering info")
                                     : translate("Click to view filtering info"));
    // The HTML is rebuilt only while the info is open. When closed, the label is just hidden and
    // keeps its old text.
    if (m_infoOpen) {
        m_info->setText(QStringLiteral("<b>%1</b><table width='100%'><tr><td valign=top width='50%'><u>%2</u><br>%3"
                                       "</td><td valign=top><u>%4</u><br>%5</td></tr></table>")
                            .arg(translate("Filtration made on:"), translate("Patients "),
                                 conditions_text(m_filters.patients, false), translate("Measurements"),
                                 conditions_text(m_filters.measurements, true)));
    }
    m_info->setVisible(m_infoOpen);
}

}
