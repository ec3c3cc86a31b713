/*
 * Runs the chat input line: its text, enabled state, recall of the last sent line, typing notices
 * and slash commands. Every edit goes through typingStep, which sends "TWriting" on the first
 * non-command text and "TWritingEnd" when the line empties, keeping that state in the session's
 * TypingSent. SendLine splits off a command word, then either broadcasts a public line that the
 * repeat limiter must pass or carries out the command, answering with system lines from the
 * session's language table. The limiter ages on each timeout of Timer7.
 */
#include "InputLine.h"

#include "chat/PublicLine.h"
#include "protocol/Scrambler.h"
#include "room/AdvancedListView.h"
#include "shell/MXSession.h"
#include "status/Away.h"
#include "status/NickChange.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace mx {
namespace {

const QString kRule = QString(33, u'=');

} // namespace

InputLine::InputLine(MXSession& session) : QObject(&session), m_session(session) {
    // The object is a child of the session, so it is deleted with the session that owns the timer.
    connect(&session.Timer7(), &MxTimer::timeout, this, [this] { m_limits.Aging(); });
}

void InputLine::setText(const QString& text) {
    // An unchanged text emits nothing and sends no typing notice.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
    // A line the program empties or fills is a change like a keystroke: the typing notices
    // must follow it, or the typing state would stick.
    typingStep(text);
}

void InputLine::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged(enabled);
}

void InputLine::Memo2Change(const QString& text) {
    // Stored without textChanged, since the edit that reported it already shows this text; only
    // the cleaned-up cases below go through setText and its signal.
    m_text = text;
    // What Enter leaves behind in a multi-line edit; the line itself went out already.
    if (text == u"\r\n") {
        setText(QString());
        return;
    }
    // Ctrl+Backspace may arrive as a DEL character; the word was deleted by the key itself.
    if (const qsizetype del = text.indexOf(QChar(127)); del >= 0) {
        setText(QString(text).remove(del, 1));
        return;
    }
    typingStep(text);
}

void InputLine::typingStep(const QString& text) {
    // Every change resets the idle count.
    InputIdleTicks = 0;
    // A typing notice starts only when the line is enabled and is not a command, so typing "/nick"
    // never sends "TWriting"; emptying a line after typing always sends "TWritingEnd".
    if (!m_session.TypingSent && !text.isEmpty()) {
        if (!m_enabled || text.startsWith(u'/'))
            return;
        m_session.broadcast("TWriting", Random1, Random2, Random3, "Writing");
        m_session.TypingSent = true;
    } else if (m_session.TypingSent && text.isEmpty()) {
        m_session.broadcast("TWritingEnd", Random1, Random2, Random3, "WritingEnd");
        m_session.TypingSent = false;
    }
}

QString InputLine::OneLine(QString text) {
    // CR LF is replaced first, so a Windows line break becomes one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

void InputLine::Up() {
    setText(LastSent);
    // Down empties the line only while a recalled line is shown.
    RecallActive = true;
}

void InputLine::Down() {
    if (!RecallActive)
        return;
    clear();
    RecallActive = false;
}

void InputLine::Shortcut(int index) {
    const QStringList& texts = m_session.settings().ShortcutTexts();
    if (index >= 0 && index < texts.size())
        SendLine(texts[index]);
}

std::pair<QString, int> InputLine::DeleteWordBefore(const QString& text, int cursor) {
    // Clamped, so a cursor past the end of the text counts as its end.
    cursor = qBound(0, cursor, int(text.size()));
    int start = cursor;
    // Skips the spaces before the cursor, then the word before them.
    while (start > 0 && text[start - 1] == u' ')
        --start;
    while (start > 0 && text[start - 1] != u' ')
        --start;
    QString head = text.left(start);
    const QString tail = text.mid(cursor);
    // For example "one two three" with the cursor after "two" gives "one three", cursor 3: when a
    // space follows, the spaces before the deleted word go too, so no double space is left.
    if (tail.startsWith(u' ')) {
        while (head.endsWith(u' '))
            head.chop(1);
    }
    return {head + tail, int(head.size())};
}

void InputLine::SendLine(const QString& text) {
    // Sending is input as well (the terminal sends lines without keystrokes in the line).
    InputIdleTicks = 0;
    // An empty line resets the idle count but sends nothing.
    if (text.isEmpty())
        return;
    const SplitMessage split = SplitCommand(text);
    const QString& word = split.word;
    const QString& argument = split.text;

    if (word.isEmpty()) {
        sendPublic(text, true);
    } else if (IsFormattingCommand(word)) {
        // A formatting command with no text only empties the line.
        if (argument.isEmpty())
            clear();
        else
            sendPublic(text, false);
    } else if (word == u"/nick") {
        const int result = ChangeNick(m_session, argument);
        if (const QString message = ChangeNickMessage(m_session, result, argument);
            !message.isEmpty())
            systemLine(message);
        clear();
    } else if (word == u"/away") {
        QString reason = argument;
        reason.remove(u'\r').remove(u'\n');
        if (reason.isEmpty()) {
            clear();
            Q_EMIT awayDialogRequested();
        } else {
            m_session.away().GotoAway(reason);
        }
    } else if (word == u"/topic") {
        topicCommand(argument);
        clear();
    } else if (word == u"/ip") {
        ipCommand();
        clear();
    } else if (word == u"/help") {
        systemLine(kRule);
        systemLine(m_session.language().LngToStr0(155, 0));
        systemLine(kRule);
        clear();
    } else if (word == u"/advlv") {
        if (const std::optional<bool> all = AdvancedListViewSwitch(argument))
            Q_EMIT advancedListViewRequested(*all);
        clear();
    } else if (word == u"/lstpriv.visible" || word == u"/lstpriv2.visible" ||
               word == u"/lstantiflooder.visible" || word == u"/lstantiflooder2.visible") {
        if (argument == u"true" || argument == u"false")
            Q_EMIT diagnosticListRequested(word.mid(1).section(u'.', 0, 0), argument == u"true");
        clear();
    } else if (word == u"/listview1.refresh") {
        Q_EMIT userListRefreshRequested();
        clear();
    } else {
        // Any other slash word gets the unknown-command answer and is never sent.
        systemLine(m_session.language().LngToStr1(157, 0, word));
        clear();
    }
}

void InputLine::sendPublic(const QString& text, bool plainText) {
    const Settings& settings = m_session.settings();
    const bool allowed = CommandLimitCheck(text);
    // A refused line is still kept for recall and removed from the input.
    if (allowed) {
        m_session.broadcast("TPublic", QByteArray::number(settings.ColorR()),
                            QByteArray::number(settings.ColorG()),
                            QByteArray::number(settings.ColorB()),
                            Szyfruj(m_session.wire(text), settings.Keys().bodyKey));
    }
    LastSent = text;
    RecallActive = false;
    // The line itself ends the typing state at the receivers; emptying the input line after a
    // refused one sends "TWritingEnd" instead.
    if (plainText && allowed)
        m_session.TypingSent = false;
    clear();
}

void InputLine::topicCommand(QString argument) {
    const LanguageTable& lng = m_session.language();
    argument.remove(u'\r').remove(u'\n');
    if (argument.isEmpty()) {
        systemLine(m_session.Topic.isEmpty() ? lng.LngToStr0(146, 0)
                                             : lng.LngToStr1(74, 0, m_session.Topic));
        return;
    }
    // Topics of 254 characters or more are refused before the limiter is asked.
    if (argument.size() >= 254) {
        systemLine(lng.LngToStr0(147, 0));
        return;
    }
    // Setting the same topic again does nothing, since the session's Topic holds the text followed
    // by " (nick)".
    if (argument + QStringLiteral(" (") + m_session.settings().Nick() + u')' == m_session.Topic)
        return;
    // The topic lock lives in the limiter's "/topic" row, so a refused attempt also extends it to
    // 60 seconds.
    if (CommandLimitCheck(CommandLimits::topicWord()))
        m_session.broadcast("TTopicSet", m_session.ownGender(), Random2, Random3,
                            m_session.wire(argument));
    else
        systemLine(lng.LngToStr0(224, 0));
}

void InputLine::ipCommand() {
    QStringList addresses;
    // Lists the IPv4 addresses of all interfaces, loopback included.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses.append(address.toString());
    }
    systemLine(kRule);
    systemLine(m_session.language().LngToStr2(156, 0, m_session.settings().IPAddress(),
                                              addresses.join(QStringLiteral("\r\n"))));
    systemLine(kRule);
}

void InputLine::systemLine(const QString& text) {
    m_session.addSystemLine(text);
}

} // namespace mx
