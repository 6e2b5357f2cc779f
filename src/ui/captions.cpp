#include "ui/captions.h"
#include "core/translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

namespace tv {

namespace {

// Returns the translation of the caption kept under `name`. The English source is kept
// with the text last shown from it; a caption the program has changed since (a status
// line) is looked up afresh, so an old text is never put back.
QString translated(QObject* object, const char* name, const QString& current)
{
    const QByteArray shownName = QByteArray(name) + "_shown";
    const QVariant kept = object->property(name);
    QString source;
    if (kept.isValid() && object->property(shownName.constData()).toString() == current)
        source = kept.toString();
    else
        source = source_text(current);
    const QString shown = source.isEmpty() ? source : translate(source);
    object->setProperty(name, source);
    object->setProperty(shownName.constData(), shown);
    return shown;
}

void translate_one(QWidget* w)
{
    if (w->isWindow() || !w->windowTitle().isEmpty() || w->property("tv_title").isValid())
        w->setWindowTitle(translated(w, "tv_title", w->windowTitle()));
    if (!w->toolTip().isEmpty() || w->property("tv_tip").isValid())
        w->setToolTip(translated(w, "tv_tip", w->toolTip()));
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->text().isEmpty() || label->property("tv_text").isValid())
            label->setText(translated(label, "tv_text", label->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(translated(button, "tv_text", button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(translated(group, "tv_text", group->title()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Typed text is data, never a caption; only the hint is translated.
        if (!edit->placeholderText().isEmpty() || edit->property("tv_hint").isValid())
            edit->setPlaceholderText(translated(edit, "tv_hint", edit->placeholderText()));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            const QByteArray key = "tv_tab" + QByteArray::number(i);
            tabs->setTabText(i, translated(tabs, key.constData(), tabs->tabText(i)));
        }
    }
    for (QAction* action : w->actions())
        action->setText(translated(action, "tv_text", action->text()));
}

}

void translate_captions(QWidget* window)
{
    if (!window)
        return;
    translate_one(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        translate_one(child);
}

void retranslate_open_windows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        translate_captions(window);
}

}
