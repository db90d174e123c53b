/*
 * Routes every question, notice and own dialog through one place so tests can answer them.
 * SetNextAnswers switches on a shared function-local state. Questions then take queued answers,
 * and Yes once the queue runs out. Notices and dialogs are recorded instead of shown, and dialogs
 * come back accepted. StopAnswering resets that state, so real boxes return.
 */
#include "gui/MessageBox.h"

#include "shell/LanguageText.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace inkora {

namespace {

struct TestAnswers {
    bool active = false;
    std::deque<bool> answers;
    QStringList shown;
};

TestAnswers& Answers() {
    static TestAnswers answers;
    return answers;
}

} // namespace

bool CMessageBox::Answering() {
    return Answers().active;
}

bool CMessageBox::Question(QWidget* parent, const QString& caption, const QString& text) {
    if (Answering()) {
        auto& a = Answers();
        a.shown << text;
        // An empty queue answers Yes, the same as an operator who does not say No.
        if (a.answers.empty())
            return true;
        const bool yes = a.answers.front();
        a.answers.pop_front();
        return yes;
    }
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) !=
           QMessageBox::No;
}

void CMessageBox::Information(QWidget* parent, const QString& caption, const QString& text) {
    if (Answering()) {
        Answers().shown << text;
        return;
    }
    QMessageBox::information(parent, caption, text);
}

int CMessageBox::Exec(QDialog& dialog) {
    if (!Answering())
        return dialog.exec();
    QStringList lines{dialog.windowTitle()};
    // children() lists direct children only, so labels and fields parented deeper are not
    // recorded.
    for (QObject* child : dialog.children()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            lines << label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(child))
            lines << edit->text();
    }
    Answers().shown << lines.join(QLatin1Char('\n'));
    return QDialog::Accepted;
}

void CMessageBox::SetNextAnswers(std::initializer_list<bool> answers) {
    auto& a = Answers();
    a.active = true;
    // Replaces any earlier queue and clears the record, so ShownTexts covers only this run.
    a.answers.assign(answers.begin(), answers.end());
    a.shown.clear();
}

void CMessageBox::StopAnswering() {
    Answers() = TestAnswers{};
}

const QStringList& CMessageBox::ShownTexts() {
    return Answers().shown;
}

bool AskConfirmation(std::string_view key, QWidget* parent) {
    const std::string text = CLanguageText::Process()->ConfirmationText(key);
    // With no parent given, the active window is used, which may itself be null.
    return CMessageBox::Question(parent ? parent : QApplication::activeWindow(), QStringLiteral("Inkora"),
                                 QString::fromStdString(text));
}

} // namespace inkora
