#pragma once

// The protocol's windows opened for the current patient: the print preview of his last
// measurement's protocol, the base selection over his measurements and the requisites.
// Shared by the picture set and the windows' buttons.

#include "ui/windowpictures.h"

namespace tv {

class ReviewLogic;
struct TOptionData;
struct WorkstationSession;

// The review window's "Protocol": the shown measurement's protocol, or the averaged one of
// the selection, in the print preview. Does nothing for a low-pressure record; a failure
// of the averaged protocol shows its message.
void preview_review_protocol(const ReviewLogic& review, const WorkstationSession& session,
                             const TOptionData& options, QWidget* parent);

ShownWindow open_protocol_preview(MainWindow& main);
ShownWindow open_base_selection(MainWindow& main);
ShownWindow open_requisites(MainWindow& main);

}
