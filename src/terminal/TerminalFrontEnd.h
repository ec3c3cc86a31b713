#pragma once

#include "PublicHistory.h"
#include "shell/FrontEnd.h"

#include <QObject>
#include <cstdio>
#include <deque>
#include <functional>

namespace mx {

class UserListModel;

// The terminal program's face: prints chat lines and events (plain or one JSON object a line),
// keeps questions until ".yes" or ".no" answers them.
class TerminalFrontEnd : public QObject, public FrontEnd {
    Q_OBJECT
public:
    TerminalFrontEnd(bool json, bool bell, std::FILE* out = stdout, std::FILE* err = stderr,
                     QObject* parent = nullptr);

    bool addChatLine(const ChatLine& line) override;
    void showError(const QString& message) override;
    void ask(const Question& question, std::function<void(bool yes)> answer) override;
    // The next typed line answers (an empty line cancels); it is neither shown nor typed.
    void askPassword(const QString& prompt,
                     std::function<void(std::optional<QString> password)> answer) override;
    void notify(const Notification& notification) override;
    bool isMainWindowVisible() const override { return true; }
    void bringToFront() override;
    void quit() override;

    // Gives a typed line to an open password question; false when none is open.
    bool takeSecretLine(const QString& line);
    bool secretLinePending() const { return bool(m_passwordAnswer); }
    // What the plain prompt of a password question adds (how to answer it).
    void setPasswordHint(const QString& hint) { m_passwordHint = hint; }

    // Answers the oldest open question; false when none is open.
    bool answer(bool yes);
    // The id of the question asked last; withdraw() removes an open question unanswered.
    int lastQuestionId() const { return m_nextQuestionId - 1; }
    void withdraw(int id);
    // Reports user-list changes as events (JSON mode).
    void watchUsers(const UserListModel& users);
    // A JSON object of the caller's (packets, states); nothing in plain mode.
    void printEvent(const QJsonObject& event);
    // Plain-mode lines; control characters in them are printed escaped.
    void printPlain(const QString& text);
    // The public lines printed so far (".find").
    const PublicHistory& publicHistory() const { return m_history; }
    // A progress line on standard error that the next one overwrites; any other output first
    // clears it, so it never runs into a line of its own.
    void showProgress(const QString& text);
    void clearProgress();
    // Columns joined by tabs.
    void printColumns(const QStringList& columns);
    // A chat line as plain mode prints it.
    static QString plainChatText(const ChatLine& line);
    // Control characters escaped; a CR LF pair continues on an indented line.
    static QString visibleEntry(const QString& entry);

Q_SIGNALS:
    void quitRequested();
    // A password question opened (true) or was answered (false): input should not be echoed.
    void secretLineWanted(bool wanted);

private:
    struct OpenQuestion {
        int id;
        std::function<void(bool)> answer;
    };
    void write(const QByteArray& bytes);

    bool m_json;
    bool m_bell;
    std::FILE* m_out;
    std::FILE* m_err;
    int m_nextQuestionId = 1;
    std::deque<OpenQuestion> m_questions;
    std::function<void(std::optional<QString>)> m_passwordAnswer;
    QString m_passwordHint;
    PublicHistory m_history;
    bool m_progressShown = false;
};

} // namespace mx
