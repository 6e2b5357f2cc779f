#pragma once

// The graphs window without the window: which parameter each of the three panes shows, the
// parameters checked for printing (settings `print1` .. `print5`), the line properties kept
// in "system/grb", the hint of a click, the results of the current measurement and its
// deletion. It works on the statistics array the data-analysis window filled.

#include "analysis/tmmax.h"
#include "analysis/tstatarray.h"
#include "core/tpatient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace tv {

struct TOptionData;
class Tdbform;

// One object's line: colour as stored (0x00BBGGRR), style 0 .. 4, pen mode, width 1 .. 10.
struct GraphLineRecord {
    std::uint32_t colour = 0;
    std::uint8_t style = 0;
    std::uint8_t penMode = 0;
    std::int32_t width = 1;
};
enum GraphObject : int { kGraphObject = 0, kMinMaxObject = 1, kTrendObject = 2 };
using PaneLines = std::array<GraphLineRecord, 3>;
using GraphLineTable = std::array<PaneLines, 3>;

inline constexpr int kGraphLineFileSize = 108; // 3 panes x 3 objects x 12 bytes
QByteArray encode_graph_lines(const GraphLineTable& table);
// False (table unchanged) unless `bytes` is exactly the file's size; styles and widths out
// of range are brought into it.
bool decode_graph_lines(const QByteArray& bytes, GraphLineTable& table);

class GraphsWindowLogic {
public:
    // `set`: the ranges the statistics were judged with; `meanAge`: of the loaded measurements.
    GraphsWindowLogic(Tdbform* db, TOptionData& options, TStatArray stat, TMMax set, int meanAge, TPatient patient);

    const TStatArray& statistics() const { return m_stat; }
    const TPatient& patient() const { return m_patient; }
    int meanAge() const { return m_meanAge; }
    // The normative range drawn for a parameter.
    std::pair<double, double> normRange(int parameter) const;

    // On activation: the columns marked in the data-analysis grid (at most three) go into
    // panes 1, 2, 3 and are checked for printing.
    void activate(const QList<int>& markedColumns);
    int paneParameter(int pane) const { return m_panes.at(static_cast<std::size_t>(pane)); } // -1: the hint
    void choose(int pane, int parameter);
    int currentPane() const { return m_current; }
    void setCurrentPane(int pane);

    // The print check list in list order; checking a sixth is refused (false).
    bool setChecked(int parameter, bool on);
    bool isChecked(int parameter) const { return m_checked.contains(parameter); }
    QList<int> checked() const;
    // "Protocol" with nothing checked.
    static QString nothingCheckedMessage();

    // Line properties: read from "system/grb" (its factory copy "system/grb_default" when
    // missing or damaged); every change written back.
    const GraphLineTable& lines() const { return m_lines; }
    void setLine(int pane, int object, const GraphLineRecord& line);
    // "Default": the pane's three objects reloaded from the defaults file.
    void restoreDefaults(int pane);
    // "Polynomial degree": a non-number gives 2; saved to the settings.
    void setPolyDegree(const QString& text);

    // The measurement under a click at pane x (computed by the drawing's geometry): pane 1
    // also makes it current and its hint has the number.
    QString hint(int pane, int index);
    int currentMeasurement() const { return m_currentMeasurement; }
    // "Measurement results": the heading and the 22 value lines ("SBP" .. "BA "), "*" for 0.
    QString resultsHeading(int index) const;
    QStringList resultsLines(int index) const;
    // "Delete" after "Confirm deleting": only when more than one measurement is loaded; the
    // measurement leaves the database and the array. True when it was deleted.
    bool deleteMeasurement(int index);
    bool deletedAny() const { return m_deleted; }

private:
    QString folder() const;
    void saveLines();
    void saveChecks();

    Tdbform* m_db;
    TOptionData& m_opt;
    TStatArray m_stat;
    TMMax m_set;
    int m_meanAge = 0;
    TPatient m_patient;
    std::array<int, 3> m_panes{-1, -1, -1};
    int m_current = 0;
    QList<int> m_checked;
    GraphLineTable m_lines{};
    int m_currentMeasurement = -1;
    bool m_deleted = false;
};

} // namespace tv
