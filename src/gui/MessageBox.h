#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <string_view>

class QDialog;
class QWidget;

namespace inkora {

// Every question and notice the window shows goes through here, so that tests can answer in advance
// instead of facing a modal box. UI thread only.
class CMessageBox {
public:
    // A Yes/No box with a question icon. True unless the operator answers No.
    static bool Question(QWidget* parent, const QString& caption, const QString& text);
    // A notice with an OK button.
    static void Information(QWidget* parent, const QString& caption, const QString& text);
    // A modal dialog of our own: its result. While answering, the dialog is not shown but accepted, and
    // its caption and the texts of its labels and fields are recorded as one text, one line each.
    static int Exec(QDialog& dialog);

    // Test seam: while answers are queued no box is shown; each question takes the next answer (Yes once the
    // queue is empty) and every text shown is recorded.
    static void SetNextAnswers(std::initializer_list<bool> answers);
    static void StopAnswering();
    static const QStringList& ShownTexts();

private:
    static bool Answering();
};

// The confirmation question of Rstart/key in the current language (empty when missing), captioned "Inkora".
// False only when the operator answers No.
bool AskConfirmation(std::string_view key, QWidget* parent = nullptr);

} // namespace inkora
