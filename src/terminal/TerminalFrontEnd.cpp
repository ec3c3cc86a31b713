/*
 * Implements FrontEnd for a terminal in one of two modes fixed at construction. JSON mode writes
 * one event object per line to the output stream; plain mode writes readable text with control
 * characters escaped. All output to that stream passes through write(), which first wipes any
 * progress line on the error stream. Yes/no questions wait in a queue until answer() or
 * withdraw(). A single password question waits for takeSecretLine(), and secretLineWanted tells
 * the reader to hide typed input meanwhile.
 */
#include "TerminalFrontEnd.h"

#include "JsonEvents.h"
#include "chat/VisibleText.h"
#include "room/UserListModel.h"

namespace mx {

TerminalFrontEnd::TerminalFrontEnd(bool json, bool bell, std::FILE* out, std::FILE* err,
                                   QObject* parent)
    : QObject(parent), m_json(json), m_bell(bell), m_out(out), m_err(err) {}

void TerminalFrontEnd::write(const QByteArray& bytes) {
    clearProgress();
    // Flushed at once so a program reading the output sees each line as soon as it is written.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

void TerminalFrontEnd::showProgress(const QString& text) {
    // The "\r" returns to the line start and "\x1b[K" erases whatever a longer earlier text left
    // behind.
    std::fprintf(m_err, "\r%s\x1b[K", VisibleText::escapeControls(text).toUtf8().constData());
    std::fflush(m_err);
    m_progressShown = true;
}

void TerminalFrontEnd::clearProgress() {
    // Nothing is written unless a progress line is on screen.
    if (!std::exchange(m_progressShown, false))
        return;
    std::fputs("\r\x1b[K", m_err);
    std::fflush(m_err);
}

void TerminalFrontEnd::printEvent(const QJsonObject& event) {
    if (m_json)
        write(JsonEvents::line(event));
}

void TerminalFrontEnd::printPlain(const QString& text) {
    if (!m_json)
        write(VisibleText::escapeControls(text).toUtf8() + '\n');
}

void TerminalFrontEnd::printColumns(const QStringList& columns) {
    if (m_json)
        return;
    QStringList visible;
    for (const QString& column : columns)
        visible.append(VisibleText::escapeControls(column));
    write(visible.join(u'\t').toUtf8() + '\n');
}

QString TerminalFrontEnd::visibleEntry(const QString& entry) {
    // Peers' text must not act on the terminal (escape sequences, bell, a bare CR over the
    // "[Nick]" prefix). A CR LF pair, as the program's own help texts hold, continues the entry
    // on an indented line, which no entry of its own ever starts with.
    QStringList parts = entry.split(QLatin1String("\r\n"));
    for (QString& part : parts)
        part = VisibleText::escapeControls(part);
    return parts.join(QLatin1String("\n    "));
}

QString TerminalFrontEnd::plainChatText(const ChatLine& line) {
    QString text = visibleEntry(line.text);
    // Lines of other panes carry their pane name, escaped, in angle brackets.
    if (line.pane != ChatLine::publicPane())
        text = QStringLiteral("<%1> %2").arg(VisibleText::escapeControls(line.pane), text);
    return text;
}

bool TerminalFrontEnd::addChatLine(const ChatLine& line) {
    // Every line is offered to the history, which keeps only public ones.
    m_history.add(line);
    if (m_json)
        write(JsonEvents::line(JsonEvents::chat(line)));
    else
        write(plainChatText(line).toUtf8() + '\n');
    return true;
}

void TerminalFrontEnd::showError(const QString& message) {
    if (m_json)
        write(JsonEvents::line(JsonEvents::error(message)));
    clearProgress();
    std::fprintf(m_err, "MurMurax: %s\n", visibleEntry(message).toUtf8().constData());
    std::fflush(m_err);
}

void TerminalFrontEnd::ask(const Question& question, std::function<void(bool)> answer) {
    // Ids start at 1 and rise by one per question, which lastQuestionId relies on.
    const int id = m_nextQuestionId++;
    m_questions.push_back({id, std::move(answer)});
    if (m_json)
        write(JsonEvents::line(JsonEvents::question(id, question)));
    else
        write(QStringLiteral("? %1 (.yes or .no)\n").arg(visibleEntry(question.text)).toUtf8());
}

void TerminalFrontEnd::askPassword(const QString& prompt,
                                   std::function<void(std::optional<QString>)> answer) {
    // One at a time: a newer question replaces an older one, which counts as cancelled.
    if (auto older = std::exchange(m_passwordAnswer, std::move(answer)))
        older(std::nullopt);
    if (m_json)
        write(JsonEvents::line(JsonEvents::password(QStringLiteral("asked"), prompt)));
    else
        write(QStringLiteral("? %1 %2\n").arg(visibleEntry(prompt), m_passwordHint).toUtf8());
    Q_EMIT secretLineWanted(true);
}

bool TerminalFrontEnd::takeSecretLine(const QString& line) {
    if (!m_passwordAnswer)
        return false;
    // The answer is cleared before it is called, so the callback may open a new password question.
    // An empty line answers nullopt, like a cancel.
    const auto answer = std::exchange(m_passwordAnswer, nullptr);
    Q_EMIT secretLineWanted(false);
    answer(line.isEmpty() ? std::nullopt : std::optional<QString>(line));
    return true;
}

bool TerminalFrontEnd::answer(bool yes) {
    if (m_questions.empty())
        return false;
    // The question leaves the queue before its callback runs, so the callback may ask again
    // without being answered twice.
    OpenQuestion question = std::move(m_questions.front());
    m_questions.pop_front();
    question.answer(yes);
    return true;
}

void TerminalFrontEnd::withdraw(int id) {
    std::erase_if(m_questions, [id](const OpenQuestion& q) { return q.id == id; });
}

void TerminalFrontEnd::notify(const Notification& notification) {
    if (m_json)
        write(JsonEvents::line(JsonEvents::notification(notification)));
    // The bell needs both the bell option and the notification's sound flag.
    if (!m_bell || !notification.playSound)
        return;
    // JSON output is read by programs; the bell goes to the terminal through stderr there.
    if (m_json) {
        std::fputc('\a', m_err);
        std::fflush(m_err);
    } else {
        write("\a");
    }
}

void TerminalFrontEnd::bringToFront() {
    printEvent(JsonEvents::state(QStringLiteral("front")));
}

void TerminalFrontEnd::quit() {
    Q_EMIT quitRequested();
}

void TerminalFrontEnd::watchUsers(const UserListModel& users) {
    if (!m_json)
        return;
    const UserListModel* model = &users;
    const auto report = [this, model](const QString& action, int first, int last) {
        // Rows at or past count() are skipped.
        for (int i = first; i <= last && i < model->count(); ++i)
            write(JsonEvents::line(JsonEvents::user(action, model->row(i), model->ImageIndex(i))));
    };
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [report](const QModelIndex&, int first, int last) {
                report(QStringLiteral("added"), first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [report](const QModelIndex& from, const QModelIndex& to) {
                report(QStringLiteral("changed"), from.row(), to.row());
            });
    // Removal is reported before the rows go, while they can still be read.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [report](const QModelIndex&, int first, int last) {
                report(QStringLiteral("removed"), first, last);
            });
}

} // namespace mx
