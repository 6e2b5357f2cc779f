/*
 * Shows three GraphPane widgets stacked beside a side column holding a checkable parameter list
 * and three buttons. The parameter each pane draws, the current pane, the parameters checked for
 * printing and the line properties all live in GraphsWindowLogic, and refreshPanes() rebuilds
 * every pane from that state after each change. Pane mouse input arrives as signals: a right click
 * opens a parameter menu, a left click places a floating hint label, and a double click on the
 * first pane opens a results dialog that moves a marker on that pane. The settings and results
 * dialogs are modal, and their lambdas capture locals by reference; this holds only because exec()
 * returns before those locals go out of scope.
 */
#include "ui/graphswindow.h"

#include "analysis/oscillogramanalysis.h"
#include "analysis/parametertable.h"
#include "core/optiondata.h"
#include "core/translation.h"
#include "report/oscillogrampicture.h"
#include "report/statisticsreport.h"
#include "screens/dataanalysislogic.h"
#include "screens/workstationsession.h"
#include "ui/oscillogramview.h"
#include "ui/questionwindow.h"
#include "ui/reportpreview.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tv {

namespace {

QString code_of(int p)
{
    // The QString is built with the view's explicit size, so the code does not need to be
    // null-terminated.
    const std::string_view c = Parameter(p).code;
    return QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
}

// The stored colour is 0x00BBGGRR.
QColor colour_of(std::uint32_t stored)
{
    // Red comes from the low byte and the top byte is ignored, e.g. 0x00FF8000 gives red 0x00,
    // green 0x80, blue 0xFF.
    return QColor(static_cast<int>(stored & 0xFF), static_cast<int>((stored >> 8) & 0xFF),
                  static_cast<int>((stored >> 16) & 0xFF));
}

std::uint32_t stored_colour(const QColor& c)
{
    // The inverse of colour_of: red goes into the low byte and alpha is dropped, so a round trip
    // keeps only RGB.
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8)
        | (static_cast<std::uint32_t>(c.blue()) << 16);
}

GraphLine line_of(const GraphLineRecord& r)
{
    // Turns a stored line record into a drawable line, unpacking the colour and copying style, pen
    // mode and width.
    return GraphLine{colour_of(r.colour), r.style, r.penMode, r.width};
}

// Minimum size of every pane, so the three stacked panes take at least 492 pixels of height.
constexpr QSize kPaneSize(600, 164);

} // namespace

GraphPane::GraphPane(int index, QWidget* parent) : QWidget(parent), m_index(index)
{
    setMinimumSize(kPaneSize);
    // The pane offers no Qt context menu; right clicks are turned into menuRequested by
    // mousePressEvent instead.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The series is taken by value and moved in, and update() schedules a repaint with the new data.
void GraphPane::setGraph(bool shown, GraphSeries series, GraphLines lines)
{
    m_shown = shown;
    m_series = std::move(series);
    m_lines = lines;
    update();
}

void GraphPane::setCurrent(bool current)
{
    m_current = current;
    update();
}

int GraphPane::indexAt(double x) const
{
    // Without a graph there is nothing under the cursor; otherwise the geometry is rebuilt from
    // the current width and height on each call, so the result follows resizes.
    if (!m_shown)
        return -1;
    return graph_geometry(m_series, width(), height()).indexAt(x);
}

double GraphPane::xOf(int index) const
{
    // There is no shown check here; paintEvent calls this only when a graph is shown.
    return graph_geometry(m_series, width(), height()).x(index);
}

void GraphPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Drawing order is graph or placeholder first, then the marker, then the current-pane strip,
    // so the marker and strip stay on top of the graph.
    if (m_shown) {
        draw_parameter_graph(p, QRectF(rect()), m_series, m_lines, QSizeF(size()));
    } else {
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        // The rectangle is shrunk by one pixel so the right and bottom border lines fall inside
        // the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(Qt::gray);
        p.drawText(rect(), Qt::AlignCenter,
                   translate("Right-click to choose parameter") + QLatin1Char('\n') + translate("for drawing a graph here"));
    }
    // The dashed marker is drawn only over a graph, at the x that the geometry gives for the
    // marked measurement.
    if (m_marker >= 0 && m_shown) {
        p.setPen(QPen(Qt::red, 1, Qt::DashLine));
        const double x = xOf(m_marker);
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    // A 5-pixel dark blue strip on the left edge marks the current pane.
    if (m_current)
        p.fillRect(QRect(0, 0, 5, height()), QColor(0, 0, 160));
}

void GraphPane::mousePressEvent(QMouseEvent* e)
{
    // The right button asks the window for the parameter menu at the global cursor position. The
    // left button reports the measurement under x, or -1, with the global position used to place
    // the hint. Other buttons are ignored.
    if (e->button() == Qt::RightButton)
        emit menuRequested(m_index, e->globalPosition().toPoint());
    else if (e->button() == Qt::LeftButton)
        emit clicked(m_index, indexAt(e->position().x()), e->globalPosition().toPoint());
}

void GraphPane::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The first press of a double click has already gone through mousePressEvent, so clicked (and
    // the hint) comes before doubleClicked.
    if (e->button() == Qt::LeftButton)
        emit doubleClicked(m_index, indexAt(e->position().x()));
}

GraphsWindow::GraphsWindow(Tdbform* db, TOptionData& options, WorkstationSession& session,
                           DataAnalysisLogic& analysis, QWidget* parent)
    : QDialog(parent),
      m_logic(db, options, analysis.statistics(), analysis.statisticsSet(), analysis.statisticsMeanAge(),
              analysis.severalPatients() ? TPatient{} : session.patient),
      m_session(session), m_analysis(analysis), m_opt(options)
{
    setWindowTitle(translate("Graphs"));
    setObjectName(QStringLiteral("graphsWindow"));
    auto* layout = new QHBoxLayout(this);
    auto* panes = new QVBoxLayout;
    // Panes are numbered 0 to 2 and named pane1 to pane3; the index given to each pane is the one
    // that comes back in its signals.
    for (int k = 0; k < 3; ++k) {
        auto* pane = new GraphPane(k, this);
        pane->setObjectName(QStringLiteral("pane%1").arg(k + 1));
        m_panes[static_cast<std::size_t>(k)] = pane;
        panes->addWidget(pane);
        // The pane becomes current and is repainted before the blocking menu opens. The menu lists
        // every parameter by code with its number as data, and cancelling the menu leaves the
        // pane's parameter unchanged.
        connect(pane, &GraphPane::menuRequested, this, [this](int index, const QPoint& at) {
            m_logic.setCurrentPane(index);
            refreshPanes();
            QMenu menu(this);
            for (int p = 0; p < kParameterCount; ++p)
                menu.addAction(code_of(p))->setData(p);
            if (QAction* chosen = menu.exec(at))
                choose(index, chosen->data().toInt());
        });
        // The hint text comes from the logic; blank text hides the label. The label is placed 10
        // pixels right of and 30 pixels below the click in window coordinates and raised above the
        // panes.
        connect(pane, &GraphPane::clicked, this, [this](int index, int measurement, const QPoint& at) {
            m_logic.setCurrentPane(index);
            refreshPanes();
            const QString hint = m_logic.hint(index, measurement);
            m_hint->setVisible(!hint.trimmed().isEmpty());
            m_hint->setText(hint);
            m_hint->adjustSize();
            m_hint->move(mapFromGlobal(at) + QPoint(10, 30));
            m_hint->raise();
        });
        connect(pane, &GraphPane::doubleClicked, this, [this](int index, int measurement) {
            // Only the first pane opens results, and only with a measurement under the cursor; -1
            // is ignored.
            if (index == 0 && measurement >= 0)
                openResults(measurement);
        });
    }
    layout->addLayout(panes, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(translate("Select parameters") + QLatin1Char('\n') + translate("for printing (up to 5)"), this));
    m_printList = new QListWidget(this);
    // One checkable row per parameter, in parameter order, so a row number equals a parameter
    // number; the check-state loop and the itemChanged handler both rely on this.
    for (int p = 0; p < kParameterCount; ++p) {
        auto* item = new QListWidgetItem(code_of(p), m_printList);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    side->addWidget(m_printList, 1);
    m_protocol = new QPushButton(translate("Protocol"), this);
    m_settings = new QPushButton(translate("Settings"), this);
    m_back = new QPushButton(translate("Back"), this);
    for (QPushButton* b : {m_protocol, m_settings, m_back})
        side->addWidget(b);
    layout->addLayout(side);
    connect(m_protocol, &QPushButton::clicked, this, &GraphsWindow::printGraphs);
    connect(m_settings, &QPushButton::clicked, this, &GraphsWindow::openSettings);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);

    // Check states are loaded before itemChanged is connected, so loading them does not call
    // setChecked.
    m_logic.activate(analysis.marks());
    for (int p = 0; p < kParameterCount; ++p)
        m_printList->item(p)->setCheckState(m_logic.isChecked(p) ? Qt::Checked : Qt::Unchecked);
    connect(m_printList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int p = m_printList->row(item);
        const bool on = item->checkState() == Qt::Checked;
        if (!m_logic.setChecked(p, on)) {
            // A sixth is unchecked again.
            const QSignalBlocker block(m_printList);
            item->setCheckState(Qt::Unchecked);
        }
    });
    // The hint label is created hidden and shown only by a left click on a pane.
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setStyleSheet(QStringLiteral("background:#FFFFE1; border:1px solid gray; padding:2px"));
    m_hint->hide();
    refreshPanes();
    // The dialog opens at the top-left corner of the parent's window.
    if (parent && parent->window())
        move(parent->window()->pos());
}

GraphsWindow::~GraphsWindow() = default;

QPushButton* GraphsWindow::button(const QString& name) const
{
    if (name == QLatin1String("protocol"))
        return m_protocol;
    if (name == QLatin1String("settings"))
        return m_settings;
    return name == QLatin1String("back") ? m_back : nullptr;
}

GraphSeries GraphsWindow::seriesOf(int parameter) const
{
    // The norm range comes from the logic. Stretch and antialias are on only when their option is
    // exactly 1, and the polynomial degree is copied as is.
    const auto [low, high] = m_logic.normRange(parameter);
    GraphSeries s = graph_series(m_logic.statistics(), parameter, low, high, m_logic.meanAge(), m_logic.patient());
    s.stretch = m_opt.stretchgraphs == 1;
    s.antialias = m_opt.antialias == 1;
    s.poly = m_opt.poly;
    return s;
}

GraphLines GraphsWindow::linesOf(int pane) const
{
    // The three records of the pane are read in the order graph, min/max, trend.
    const PaneLines& l = m_logic.lines()[static_cast<std::size_t>(pane)];
    return GraphLines{line_of(l[kGraphObject]), line_of(l[kMinMaxObject]), line_of(l[kTrendObject])};
}

void GraphsWindow::choose(int pane, int parameter)
{
    m_logic.choose(pane, parameter);
    refreshPanes();
}

void GraphsWindow::refreshPanes()
{
    // A pane with a negative parameter gets the placeholder and an empty series but still receives
    // its lines; every pane is redrawn on each call.
    for (int k = 0; k < 3; ++k) {
        const int p = m_logic.paneParameter(k);
        GraphPane* pane = m_panes[static_cast<std::size_t>(k)];
        pane->setGraph(p >= 0, p >= 0 ? seriesOf(p) : GraphSeries{}, linesOf(k));
        pane->setCurrent(k == m_logic.currentPane());
    }
}

void GraphsWindow::printGraphs()
{
    // With nothing checked, a message is shown and no report is built.
    const QList<int> checked = m_logic.checked();
    if (checked.isEmpty()) {
        show_message(translate(GraphsWindowLogic::nothingCheckedMessage()), this);
        return;
    }
    const AnalysisReportInput in = analysis_report_input(m_analysis, m_session, m_opt);
    QList<GraphSlot> graphSlots;
    // Each checked parameter becomes one report slot, and every slot is drawn with the first
    // pane's lines.
    for (const int p : checked)
        graphSlots.append(GraphSlot{seriesOf(p), linesOf(0)});
    QString suffix;
    // The suffix is added only with daily averaging on. The time window is added only when it
    // differs from 00:00 to 23:59, e.g. 08:00 and 20:00 give ", averaged by days (08:00 - 20:00)"
    // in English.
    if (m_opt.dailyave == 1) {
        suffix = QStringLiteral(",") + translate(" averaged") + translate(" by days ");
        if (m_opt.avetime1 != QLatin1String("00:00") || m_opt.avetime2 != QLatin1String("23:59"))
            suffix += QStringLiteral("(") + m_opt.avetime1 + QStringLiteral(" - ") + m_opt.avetime2 + QStringLiteral(")");
    }
    preview_report(graphs_report(in, m_logic.statistics(), graphSlots, suffix), this);
}

void GraphsWindow::openSettings()
{
    QDialog panel(this);
    panel.setWindowTitle(translate("Line parameters"));
    auto* layout = new QVBoxLayout(&panel);
    layout->addWidget(new QLabel(translate("Choose object"), &panel));
    auto* objects = new QListWidget(&panel);
    for (const char* o : {TV_TR_NOOP("Graph"), TV_TR_NOOP("Min and max"), TV_TR_NOOP("Trend")})
        objects->addItem(translate(o));
    objects->setCurrentRow(0);
    layout->addWidget(objects);
    layout->addWidget(new QLabel(translate("Set properties"), &panel));
    auto* colour = new QPushButton(translate("Color"), &panel);
    auto* style = new QComboBox(&panel);
    // Five sample pixmaps, one per pen style; the combo index is stored directly as the record's
    // style value.
    for (int k = 0; k < 5; ++k) {
        QPixmap sample(60, 10);
        sample.fill(Qt::white);
        QPainter p(&sample);
        static constexpr std::array<Qt::PenStyle, 5> kStyles{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                             Qt::DashDotDotLine};
        p.setPen(QPen(Qt::black, 1, kStyles[static_cast<std::size_t>(k)]));
        p.drawLine(0, 5, 60, 5);
        style->addItem(QIcon(sample), QString());
    }
    style->setIconSize(QSize(60, 10));
    auto* width = new QSpinBox(&panel);
    width->setRange(1, 10);
    auto* defaults = new QPushButton(translate("Default"), &panel);
    auto* degree = new QLineEdit(QString::number(m_opt.poly), &panel);
    auto* row = new QHBoxLayout;
    row->addWidget(colour);
    row->addWidget(new QLabel(translate("Style"), &panel));
    row->addWidget(style);
    row->addWidget(new QLabel(translate("Width"), &panel));
    row->addWidget(width);
    layout->addLayout(row);
    layout->addWidget(defaults);
    layout->addWidget(new QLabel(translate("Polynomial degree"), &panel));
    layout->addWidget(degree);

    // The pane is fixed when the dialog opens, and every edit goes to that pane's lines.
    const int pane = m_logic.currentPane();
    // Signals of style and width are blocked while they are filled, so showing a record does not
    // trigger store and write it back.
    auto show = [&] {
        const GraphLineRecord r = m_logic.lines()[static_cast<std::size_t>(pane)][static_cast<std::size_t>(objects->currentRow())];
        const QSignalBlocker b1(style), b2(width);
        style->setCurrentIndex(r.style);
        width->setValue(r.width);
        colour->setStyleSheet(QStringLiteral("background:%1").arg(colour_of(r.colour).name()));
    };
    // Read-modify-write of one record through setLine, then the fields and the panes are redrawn
    // so the change shows at once.
    auto store = [&](auto change) {
        GraphLineRecord r = m_logic.lines()[static_cast<std::size_t>(pane)][static_cast<std::size_t>(objects->currentRow())];
        change(r);
        m_logic.setLine(pane, objects->currentRow(), r);
        show();
        refreshPanes();
    };
    connect(objects, &QListWidget::currentRowChanged, &panel, [&] { show(); });
    connect(style, &QComboBox::currentIndexChanged, &panel,
            [&](int index) { store([index](GraphLineRecord& r) { r.style = static_cast<std::uint8_t>(index); }); });
    connect(width, &QSpinBox::valueChanged, &panel, [&](int w) { store([w](GraphLineRecord& r) { r.width = w; }); });
    connect(colour, &QPushButton::clicked, &panel, [&] {
        const GraphLineRecord r = m_logic.lines()[static_cast<std::size_t>(pane)][static_cast<std::size_t>(objects->currentRow())];
        // Cancelling the colour dialog gives an invalid colour, and the record is left unchanged.
        const QColor c = QColorDialog::getColor(colour_of(r.colour), &panel);
        if (c.isValid())
            store([c](GraphLineRecord& rec) { rec.colour = stored_colour(c); });
    });
    connect(defaults, &QPushButton::clicked, &panel, [&] {
        m_logic.restoreDefaults(pane);
        show();
        refreshPanes();
    });
    // The logic parses the text, and the field then shows whatever degree the options hold after
    // the call.
    connect(degree, &QLineEdit::editingFinished, &panel, [&] {
        m_logic.setPolyDegree(degree->text());
        degree->setText(QString::number(m_opt.poly));
        refreshPanes();
    });
    // The fields are filled for the first object before the dialog runs.
    show();
    panel.exec();
}

void GraphsWindow::openResults(int index)
{
    QDialog panel(this);
    panel.setWindowTitle(translate("Measurement results"));
    auto* layout = new QHBoxLayout(&panel);
    auto* texts = new QVBoxLayout;
    auto* heading = new QLabel(&panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* conditions = new QLabel(&panel);
    auto* values = new QLabel(&panel);
    values->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(heading);
    texts->addWidget(conditions);
    texts->addWidget(values, 1);
    auto* nav = new QHBoxLayout;
    auto* first = new QPushButton(QStringLiteral("|<"), &panel);
    auto* prior = new QPushButton(QStringLiteral("<"), &panel);
    auto* next = new QPushButton(QStringLiteral(">"), &panel);
    auto* last = new QPushButton(QStringLiteral(">|"), &panel);
    auto* del = new QPushButton(translate("Delete"), &panel);
    auto* back = new QPushButton(translate("Back"), &panel);
    for (QPushButton* b : {first, prior, next, last, del, back})
        nav->addWidget(b);
    texts->addLayout(nav);
    layout->addLayout(texts);
    auto* osc = new OscillogramView(&panel);
    osc->setMinimumSize(360, 260);
    layout->addWidget(osc, 1);

    // current tracks the measurement on show and is the base for the prior, next and delete
    // buttons.
    int current = index;
    auto showAt = [&](int i) {
        const int n = m_logic.statistics().size();
        // With no statistics nothing is shown. Otherwise the index is clamped, e.g. with 10
        // entries 12 becomes 9 and -1 becomes 0, so prior at the first entry stays there.
        if (n == 0)
            return;
        current = std::clamp(i, 0, n - 1);
        const StatEntry& e = m_logic.statistics().entries[static_cast<std::size_t>(current)];
        heading->setText(m_logic.resultsHeading(current));
        conditions->setText(QString::fromStdString(e.conditions));
        values->setText(m_logic.resultsLines(current).join(QLatin1Char('\n')));
        // The first pane marks the shown measurement while the dialog is open.
        m_panes[0]->setMarker(current);
        // The oscillogram of the list row with this key.
        osc->setPicture(OscillogramPicture{});
        // Rows are searched linearly by measurement id, and only the first match is used; with no
        // match or a failed analysis the oscillogram stays empty.
        for (int r = 0; r < m_analysis.count(); ++r) {
            if (m_analysis.row(r).parm.id_m.toStdString() != e.idM)
                continue;
            OscillogramAnalysis analysis;
            TParm analysed, recorded;
            if (m_analysis.analyseRow(r, analysis, analysed, recorded))
                osc->setPicture(oscillogram_picture(analysis, analysed.osc_series, analysed.press_series,
                                                    recorded.osc_series, m_analysis.row(r).parm));
            break;
        }
    };
    connect(first, &QPushButton::clicked, &panel, [&] { showAt(0); });
    connect(prior, &QPushButton::clicked, &panel, [&] { showAt(current - 1); });
    connect(next, &QPushButton::clicked, &panel, [&] { showAt(current + 1); });
    connect(last, &QPushButton::clicked, &panel, [&] { showAt(m_logic.statistics().size() - 1); });
    connect(del, &QPushButton::clicked, &panel, [&] {
        if (!ask_question(translate("Confirm deleting"), &panel))
            return;
        // After a deletion the panes are rebuilt, and showAt clamps current, so deleting the last
        // entry moves to the new last one.
        if (m_logic.deleteMeasurement(current)) {
            refreshPanes();
            showAt(current);
        }
    });
    connect(back, &QPushButton::clicked, &panel, &QDialog::accept);
    showAt(index);
    panel.exec();
    // The marker is cleared once the dialog closes.
    m_panes[0]->setMarker(-1);
}

} // namespace tv
