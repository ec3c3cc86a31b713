/*
 * Records everything the core shows in public lists that a test inspects. Yes/no questions wait
 * with their callbacks until the test calls answer(). ask() appends to questions and m_answers
 * together, and answer() removes the oldest of each, so the two lists stay paired by position.
 */
#include "FakeFrontEnd.h"

namespace mx::test {

bool FakeFrontEnd::addChatLine(const ChatLine& line) {
    // With acceptLines false, the line is dropped unrecorded and the caller gets false.
    if (!acceptLines)
        return false;
    lines.append(line);
    return true;
}

void FakeFrontEnd::ask(const Question& question, std::function<void(bool yes)> answer) {
    questions.append(question);
    m_answers.append(std::move(answer));
}

QStringList FakeFrontEnd::texts(const QString& pane) const {
    QStringList result;
    for (const ChatLine& line : lines)
        if (line.pane == pane)
            result.append(line.text);
    return result;
}

QList<ChatLine> FakeFrontEnd::linesContaining(const QString& part) const {
    QList<ChatLine> result;
    for (const ChatLine& line : lines)
        if (line.pane == ChatLine::publicPane() && line.text.contains(part))
            result.append(line);
    return result;
}

bool FakeFrontEnd::answer(bool yes) {
    if (m_answers.isEmpty())
        return false;
    // The callback leaves the queue before it runs, so a question it asks lands behind the
    // remaining ones.
    auto answer = m_answers.takeFirst();
    questions.removeFirst();
    answer(yes);
    return true;
}

void FakeFrontEnd::clear() {
    // Open questions, password state and counters are kept.
    lines.clear();
    errors.clear();
    notifications.clear();
}

} // namespace mx::test
