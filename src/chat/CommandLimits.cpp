/*
 * Limits how often the input line may repeat a text, keeping each text's send count and age as a
 * digit string in a two-column table. CommandLimitCheck runs before a send and Aging once per
 * second; the "/topic" row instead holds seconds left. Counters live as text, so every step reads
 * its digits back through digitAt.
 */
#include "CommandLimits.h"

namespace mx {
namespace {

// The digits of a "CA" counter; anything unreadable counts as a fresh "10".
int digitAt(const QString& counter, int index, int fallback) {
    // Only single digits are read; for example "3" gives 3 sends and the fallback age 0.
    if (index < counter.size() && counter[index].isDigit())
        return counter[index].digitValue();
    return fallback;
}

QString counterText(int sends, int age) {
    return QString::number(sends) + QString::number(age);
}

} // namespace

bool CommandLimits::CommandLimitCheck(const QString& text) {
    const int row = m_table.FindRow(text);
    if (row < 0) {
        const int added = m_table.AddRow();
        m_table.SetCell(added, 0, text);
        // For "/topic" Aging reads this "10" as ten seconds left, so its first use starts a
        // ten-second lock.
        m_table.SetCell(added, 1, QStringLiteral("10"));
        return true;
    }
    if (m_table.GetCell(row, 0) == topicWord()) {
        // An attempt during the lock extends it.
        m_table.SetCell(row, 1, QStringLiteral("60"));
        // The topic row is a countdown: any attempt while it exists resets it to 60 seconds.
        return false;
    }
    const QString counter = m_table.GetCell(row, 1);
    const int sends = digitAt(counter, 0, 1);
    const int age = digitAt(counter, 1, 0);
    // After three sends further ones are refused, and each refusal lowers the age so removal comes
    // a tick later; for example "35" becomes "34".
    if (sends >= 3) {
        if (age > 0)
            m_table.SetCell(row, 1, counterText(3, age - 1));
        return false;
    }
    // The age is kept; for example "14" becomes "24".
    m_table.SetCell(row, 1, counterText(sends + 1, age));
    return true;
}

void CommandLimits::Aging() {
    // Walks backwards so that deleting a row leaves the rows still to visit at their indices.
    for (int row = m_table.RowCount() - 1; row >= 0; --row) {
        const QString counter = m_table.GetCell(row, 1);
        if (m_table.GetCell(row, 0) == topicWord()) {
            const int left = counter.toInt() - 1;
            if (left <= 0)
                m_table.DeleteRow(row);
            else
                m_table.SetCell(row, 1, QString::number(left));
            continue;
        }
        const int age = digitAt(counter, 1, 0);
        // A text row goes once its age has reached 9, about ten ticks after it was first sent.
        if (age >= 9)
            m_table.DeleteRow(row);
        else
            m_table.SetCell(row, 1, counterText(digitAt(counter, 0, 1), age + 1));
    }
}

} // namespace mx
