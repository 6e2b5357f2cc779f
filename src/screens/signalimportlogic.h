#pragma once

#include "core/signalcodec.h"
#include "screens/signalfileanalysis.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tv {

// The signal-file import window `Timpfm`, "Импорт файлов сигнала": analyses ".sga" files of a
// folder, searches the pressure scale that gives a wanted cardiac output and analyses the
// rest of the list in one go.
class SignalImportLogic
{
public:
    explicit SignalImportLogic(PatientOptions patient = {}) : m_patient(std::move(patient)) {}

    // The ".sga" files of the folder, by name.
    void setFolder(const QString& folder);
    const QStringList& files() const { return m_files; }
    int current() const { return m_current; }
    void select(int index) { m_current = index; }

    // No header; size / 4 samples; a read cut short keeps the samples read so far.
    static std::vector<SamplePair> read_signal_file(const QString& path);

    // Analyses the selected file with the current scale factor: true when the analysis
    // succeeded. The scale field then shows the last pressure value, the output field the
    // cardiac output with three decimals.
    bool analyse();
    // "Шкала": the scale field's number over the pressure maximum becomes the factor.
    bool scale();
    // "Подобрать СВ": steps the scale field until the output reaches or crosses the output
    // field's value. `keepGoing` lets the window process events and stop the search.
    bool fitOutput(const std::function<bool()>& keepGoing = {});
    // "Считать СВ": the files after the selection, one memo line each.
    void analyseRest(const std::function<bool()>& keepGoing = {});

    QString scaleField;
    QString outputField;
    QString stepField = QStringLiteral("1");
    QStringList memo;
    double scaleFactor() const { return m_factor; }
    double cardiacOutput() const { return m_last.values.mo; }
    const SignalFileResult& lastResult() const { return m_last; }

private:
    bool analyseWith(double factor);

    PatientOptions m_patient;
    QString m_folder;
    QStringList m_files;
    int m_current = -1;
    double m_factor = 1.0;
    SignalFileResult m_last{-1, {}, {}, 0};
};

} // namespace tv
