#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace tv {

// Shown during long database work: a caption and up to two progress bars. Updating it
// lets pending events run, so the program stays responsive.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    // bar is 0 or 1; a maximum of 0 hides the bar.
    void setRange(int bar, int maximum);
    void setValue(int bar, int value);
    int value(int bar) const;
    bool barVisible(int bar) const;

private:
    QLabel* m_caption;
    QProgressBar* m_bars[2];
};

}
