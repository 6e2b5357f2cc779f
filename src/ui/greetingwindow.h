#pragma once

#include <QDialog>

class QCheckBox;

namespace tv {

// The greeting shown at start while [intro] show is on; its check box lets the user turn
// it off for later starts.
class GreetingWindow : public QDialog {
    Q_OBJECT
public:
    explicit GreetingWindow(bool showAtStart, QWidget* parent = nullptr);
    bool showAtStart() const;

private:
    QCheckBox* m_showAtStart;
};

}
