#pragma once

// The base-selection window of the dynamic protocol.

#include "screens/baseselectionlogic.h"

#include <QDialog>

class QListWidget;

namespace tv {

class BaseSelectionWindow : public QDialog {
    Q_OBJECT
public:
    BaseSelectionWindow(const QList<TParm>& listed, const QStringList& selection, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // "Protocol": closes with OK and the chosen base, or shows the limit and closes with Cancel.
    void protocol();
    const BaseSelectionLogic::Outcome& outcome() const { return m_outcome; }

private:
    BaseSelectionLogic m_logic;
    BaseSelectionLogic::Outcome m_outcome;
    QListWidget* m_list;
};

}
