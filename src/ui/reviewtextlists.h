#pragma once

#include "screens/reviewlogic.h"

#include <QWidget>

#include <array>

class QComboBox;

namespace tv {

// The conditions and conclusion boxes of the review window: editable lists over ReviewLogic.
// Enter, a choice from the list or leaving a box commits its text to the shown row (an
// unchanged text writes nothing); the Delete key in an open list removes its highlighted
// entry and clears the text.
class ReviewTextLists : public QWidget {
    Q_OBJECT
public:
    explicit ReviewTextLists(ReviewLogic& logic, QWidget* parent = nullptr);

    // The lists and the shown record's texts, as the logic holds them.
    void fill();
    // Commits what was typed but not yet committed (navigation buttons take no focus).
    void commitPending();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitText(QComboBox* box, ReviewLogic::TextList which);

    ReviewLogic& m_logic;
    std::array<QComboBox*, 2> m_textLists{};  // conditions, conclusion
    bool m_filling = false;
};

}
