#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tv {

// The program's one modal message and confirmation window: a text and two captioned
// buttons answering Yes or No. As a message it shows one centred "Back" button only.
class QuestionWindow : public QDialog {
    Q_OBJECT
public:
    explicit QuestionWindow(QWidget* parent = nullptr);

    // Sets the text and the two captions (already translated) and shows both buttons.
    void setQuestion(const QString& text, const QString& yesCaption, const QString& noCaption);
    // Sets the text with a single centred "Back" button.
    void setMessage(const QString& text);

    QString text() const;
    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }

private:
    QLabel* m_text;
    QPushButton* m_yes;
    QPushButton* m_no;
};

// Shows `text` modally with the single "Back" button.
void show_message(const QString& text, QWidget* parent = nullptr);

// Asks modally; true for Yes. The captions default to the translated "Yes" and "No".
bool ask_question(const QString& text, QWidget* parent = nullptr, const QString& yesCaption = {},
                  const QString& noCaption = {});

}
