#pragma once

// The main window's "Analysis" and the pictures of the analysis windows.

#include "ui/windowpictures.h"

namespace tv {

class DataAnalysisWindow;
class MainWindow;

// "Analysis": "Please add a card" with an empty list; else, with one selected patient or
// none, both selections are emptied and the current patient is analysed, with two or more
// the selected patients together. The main window hides while the data-analysis window is
// open; the window does not open when there are no measurements. Returns it, or null.
DataAnalysisWindow* open_analysis(MainWindow& main);

// The data-analysis window, its graphs (SBP, DBP and HR drawn) and its distribution window
// on the current patient, on a copy of the session.
ShownWindow open_analysis_picture(MainWindow& main);
ShownWindow open_graphs_picture(MainWindow& main);
ShownWindow open_distribution_picture(MainWindow& main);

}
