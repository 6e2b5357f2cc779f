/*
 * Edits one text dictionary through DictionaryLogic, which holds and saves the entries. After each
 * change the list widget is rebuilt from the logic by refill, which also picks the row to select.
 * Selecting a row copies its text into the edit line, so Add and Change both work from that line,
 * and Enter in the line clicks Add. Save closes the dialog with accept only when writing succeeds;
 * otherwise it shows an error and stays open.
 */
#include "ui/dictionarywindow.h"

#include "core/translation.h"
#include "ui/questionwindow.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tv {

DictionaryWindow::DictionaryWindow(const QString& programFolder, const QString& file, QWidget* parent)
    : QDialog(parent)
    , m_logic(programFolder, file)
    , m_list(new QListWidget(this))
    , m_line(new QLineEdit(this))
{
    setWindowTitle(m_logic.title());
    setObjectName(QStringLiteral("dictionary"));
    auto* layout = new QGridLayout(this);
    m_list->setObjectName(QStringLiteral("entries"));
    m_list->setMinimumSize(420, 320);
    m_line->setObjectName(QStringLiteral("line"));
    layout->addWidget(m_list, 0, 0, 8, 1);
    layout->addWidget(m_line, 8, 0);
    // Creates a translated button named for lookup and puts it in column 1 at the given row. Add
    // goes at row 8 beside the edit line; the other buttons are stacked from row 0.
    auto button = [this, layout](const char* name, const char* caption, int row) {
        auto* b = new QPushButton(translate(caption), this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b, row, 1);
        return b;
    };
    QPushButton* add = button("add", "Add", 8);
    QPushButton* change = button("change", "Change", 0);
    QPushButton* remove = button("delete", "Delete", 1);
    QPushButton* up = button("up", "Up", 2);
    QPushButton* down = button("down", "Down", 3);
    QPushButton* save = button("save", "Save", 6);
    QPushButton* back = button("back", "Back", 7);
    // Row 5 holds no widget and takes the spare height, which separates the editing buttons in
    // rows 0 to 3 from Save and Back in rows 6 and 7.
    layout->setRowStretch(5, 1);
    add->setDefault(true);

    // The first fill runs before currentTextChanged is connected, so its initial selection does
    // not copy text into the line and the line starts empty.
    refill(0);
    connect(m_list, &QListWidget::currentTextChanged, m_line, &QLineEdit::setText);
    connect(add, &QPushButton::clicked, this, [this] {
        const int at = m_logic.add(m_line->text());
        // A negative index means the logic added nothing, so the list is left unchanged.
        if (at >= 0)
            refill(at);
    });
    connect(m_line, &QLineEdit::returnPressed, add, &QPushButton::click);
    connect(change, &QPushButton::clicked, this, [this] {
        const int at = m_list->currentRow();
        if (m_logic.replace(at, m_line->text()))
            refill(at);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int at = m_list->currentRow();
        m_logic.remove(at);
        // The selection moves to the row above the deleted one: deleting row 3 selects row 2.
        // Deleting row 0, or having no row selected (-1), gives 0.
        refill(std::max(0, at - 1));
    });
    // move returns the row that should be selected after the move.
    connect(up, &QPushButton::clicked, this, [this] { refill(m_logic.move(m_list->currentRow(), -1)); });
    connect(down, &QPushButton::clicked, this, [this] { refill(m_logic.move(m_list->currentRow(), +1)); });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_logic.save())
            accept();
        else
            show_message(translate("Error writing"), this);
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
}

// Rebuilds the whole list from the logic's entries and clamps the wanted row into range. For
// example, current 5 with 3 entries selects row 2. An empty list selects nothing, and the line
// keeps its text.
void DictionaryWindow::refill(int current)
{
    m_list->clear();
    m_list->addItems(m_logic.entries());
    if (m_list->count() > 0)
        m_list->setCurrentRow(std::clamp(current, 0, m_list->count() - 1));
}

}
