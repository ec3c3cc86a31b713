#pragma once

#include "chat/CommandLimits.h"

#include <QObject>
#include <QString>

namespace mx {

class MXSession;

// The public input line: its text as the front end shows it, the keys that act on it, the slash
// commands, the repeat limiter and the typing notices.
class InputLine : public QObject {
    Q_OBJECT
public:
    explicit InputLine(MXSession& session);

    const QString& text() const { return m_text; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The core puts text into the line (recall, away reason); the front end shows it.
    void setText(const QString& text);

    // The user changed the text (every keystroke): typing notices and idle time.
    void Memo2Change(const QString& text);
    // Enter or Ctrl+Enter: sends the line's text.
    void Enter() { SendLine(m_text); }
    // Up puts the last sent text back; Down after Up empties the line.
    void Up();
    void Down();
    // Ctrl+1 .. Ctrl+9 give index 0 .. 8, Ctrl+0 index 9: sends that shortcut text at once.
    void Shortcut(int index);
    // Text pasted into a one-line edit, as the edit shows it and as it is then sent: every line
    // break (CR LF, CR or LF) becomes a blank.
    static QString OneLine(QString text);
    // Ctrl+Backspace: the text and cursor after deleting the word before the cursor.
    static std::pair<QString, int> DeleteWordBefore(const QString& text, int cursor);

    // Sends a text as if typed and sent with Enter: a command or a public line.
    void SendLine(const QString& text);
    // The repeat limiter: true when text may be sent now.
    bool CommandLimitCheck(const QString& text) { return m_limits.CommandLimitCheck(text); }
    const CommandLimits& limits() const { return m_limits; }

    QString LastSent;
    bool RecallActive = false;
    // Seconds without input: reset by every change of the line, counted by the auto-away step.
    int InputIdleTicks = 0;

Q_SIGNALS:
    void textChanged(const QString& text);
    void enabledChanged(bool enabled);
    // "/advlv": show all user-list columns, or back to one.
    void advancedListViewRequested(bool show);
    // "/lstpriv.visible" and its kind: show or hide a diagnostic list.
    void diagnosticListRequested(const QString& name, bool visible);
    void userListRefreshRequested();
    // "/away" without a reason: the front end opens the away dialog.
    void awayDialogRequested();

private:
    // "TWriting" when a line starts, "TWritingEnd" when it empties; resets the idle count.
    void typingStep(const QString& text);
    void sendPublic(const QString& text, bool plainText);
    void topicCommand(QString argument);
    void ipCommand();
    void systemLine(const QString& text);
    void clear() { setText(QString()); }

    MXSession& m_session;
    CommandLimits m_limits;
    QString m_text;
    bool m_enabled = true;
};

} // namespace mx
