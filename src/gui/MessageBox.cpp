#include "gui/MessageBox.h"

#include "shell/LanguageText.h"

#include <QApplication>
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

void CMessageBox::SetNextAnswers(std::initializer_list<bool> answers) {
    auto& a = Answers();
    a.active = true;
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
    return CMessageBox::Question(parent ? parent : QApplication::activeWindow(), QStringLiteral("Inkora"),
                                 QString::fromStdString(text));
}

} // namespace inkora
