#pragma once

#include "shell/FrontEnd.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace mx::test {

// A front end that records what the core shows and keeps questions for the test to answer.
class FakeFrontEnd : public FrontEnd {
public:
    bool addChatLine(const ChatLine& line) override;
    void showError(const QString& message) override { errors.append(message); }
    void ask(const Question& question, std::function<void(bool yes)> answer) override;
    // Answers at once with the first of passwordAnswers, else with password (nothing when
    // unset), and records the prompt.
    void askPassword(const QString& prompt,
                     std::function<void(std::optional<QString>)> answer) override {
        passwordPrompts.append(prompt);
        answer(passwordAnswers.isEmpty() ? password : passwordAnswers.takeFirst());
    }
    void notify(const Notification& notification) override { notifications.append(notification); }
    bool isMainWindowVisible() const override { return windowVisible; }
    void bringToFront() override { ++bringToFrontCalls; }
    void quit() override { ++quitCalls; }
    void showDesktopNotice(const QString& title, const QString& text) override {
        desktopNotices.append({title, text});
    }

    // Texts of the lines of a pane, in order.
    QStringList texts(const QString& pane = ChatLine::publicPane()) const;
    // Lines of the public pane whose text contains part.
    QList<ChatLine> linesContaining(const QString& part) const;
    // Answers the oldest open question; false when none is open.
    bool answer(bool yes);
    void clear();

    QList<ChatLine> lines;
    QStringList errors;
    QList<Notification> notifications;
    QList<Question> questions;
    std::optional<QString> password;
    QList<std::optional<QString>> passwordAnswers;
    QStringList passwordPrompts;
    QList<std::pair<QString, QString>> desktopNotices; // title, text
    bool windowVisible = true;
    bool acceptLines = true;
    int bringToFrontCalls = 0;
    int quitCalls = 0;

private:
    QList<std::function<void(bool)>> m_answers;
};

} // namespace mx::test
