#pragma once

class QWidget;

namespace tv {

// Translates the captions of a window and all its children in place: window titles, the
// texts of labels, buttons, check boxes, group boxes, tabs and actions, tool tips and
// placeholder texts. The English source of each caption is remembered on the widget, so a
// window can be translated again after the language changes.
void translate_captions(QWidget* window);

// After a change of language: every open window's captions in the new language.
void retranslate_open_windows();

}
