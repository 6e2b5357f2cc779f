#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tv {

struct TFilterLists;

// The one-line strip over the patient grid: "Click to view filtering info" (the conditions in
// force, opened and closed by the same click) and "Use no filter". Its swatch tells whether
// a filter is in force.
class FilterStrip : public QWidget {
    Q_OBJECT
public:
    explicit FilterStrip(const TFilterLists& filters, QWidget* parent = nullptr);

    // Redraws from the filters as they are now.
    void refresh();
    bool infoOpen() const { return m_infoOpen; }

signals:
    void noFilterClicked();

private:
    const TFilterLists& m_filters;
    QPushButton* m_infoButton;
    QLabel* m_info;
    bool m_infoOpen = false;
};

}
