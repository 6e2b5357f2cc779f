#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace tv {

// Shown while the windows are created: "Creating form:" with the name of the window in
// progress, then "Почти готово...". Every status it showed is kept, in order.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    void setStatus(const QString& status);
    void showAlmostReady();
    const QStringList& history() const { return m_history; }

    // The statuses shown while the remaining windows are created, in order.
    static const QStringList& creationSteps();

private:
    QLabel* m_caption;
    QLabel* m_status;
    QStringList m_history;
};

}
