#pragma once

#include "report/parametergraph.h"
#include "screens/graphswindowlogic.h"

#include <QDialog>

#include <array>

class QLabel;
class QListWidget;
class QPushButton;

namespace tv {

class DataAnalysisLogic;
class GraphPane;
struct TOptionData;
struct WorkstationSession;
class Tdbform;

// "Graphs": three panes, each drawing a parameter chosen from its right-click menu, the list
// of parameters checked for printing, the line properties and the results of a measurement.
// Opened from the data-analysis window after it filled the statistics array.
class GraphsWindow : public QDialog {
    Q_OBJECT
public:
    GraphsWindow(Tdbform* db, TOptionData& options, WorkstationSession& session, DataAnalysisLogic& analysis,
                 QWidget* parent = nullptr);
    ~GraphsWindow() override;

    GraphsWindowLogic& logic() { return m_logic; }
    GraphPane* pane(int k) const { return m_panes.at(static_cast<std::size_t>(k)); }
    QListWidget* printList() const { return m_printList; }
    QPushButton* button(const QString& name) const; // "protocol", "settings", "back"
    QLabel* hint() const { return m_hint; }

    // What pane k draws (its parameter, range and lines) at its current state.
    GraphSeries seriesOf(int parameter) const;
    GraphLines linesOf(int pane) const;
    void choose(int pane, int parameter);
    void printGraphs();   // "Protocol"
    void openSettings();  // "Settings"
    void openResults(int index); // double click on pane 1

private:
    void refreshPanes();

    GraphsWindowLogic m_logic;
    WorkstationSession& m_session;
    DataAnalysisLogic& m_analysis;
    TOptionData& m_opt;
    std::array<GraphPane*, 3> m_panes{};
    QListWidget* m_printList = nullptr;
    QPushButton* m_protocol = nullptr;
    QPushButton* m_settings = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_hint = nullptr;
};

// One pane: the parameter graph, or the hint to choose one.
class GraphPane : public QWidget {
    Q_OBJECT
public:
    GraphPane(int index, QWidget* parent = nullptr);
    void setGraph(bool shown, GraphSeries series, GraphLines lines);
    void setCurrent(bool current);
    bool hasGraph() const { return m_shown; }
    // The measurement under x, -1 without a graph.
    int indexAt(double x) const;
    double xOf(int index) const;
    void setMarker(int index) { m_marker = index; update(); }

signals:
    void menuRequested(int pane, const QPoint& globalPos);
    void clicked(int pane, int index, const QPoint& globalPos);
    void doubleClicked(int pane, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_index;
    bool m_shown = false;
    bool m_current = false;
    int m_marker = -1;
    GraphSeries m_series;
    GraphLines m_lines;
};

} // namespace tv
