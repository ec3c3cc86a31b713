#include "Away.h"

#include "chat/InputLine.h"
#include "chat/TimeFormat.h"
#include "protocol/Packet.h"
#include "shell/MXSession.h"

namespace mx {
namespace {
QString orUnknown(const QString& reason) {
    return reason.isEmpty() ? QStringLiteral("<Unknown Reason>") : reason;
}
} // namespace

Away::Away(MXSession& session) : QObject(&session), m_session(session) {}

void Away::showInInputLine(const QString& reason) {
    InputLine& input = m_session.inputLine();
    input.setEnabled(false);
    input.setText(reason + QStringLiteral(" (") + TimeFormat::TimeToStr(m_session.clock().now()) +
                  u')');
    m_session.IsAway = true;
    Q_EMIT awayChanged(true);
}

void Away::GotoAway(const QString& text) {
    const QString reason = orUnknown(text);
    m_session.broadcast("TAway", m_session.ownGender(), Random2, Random3, m_session.wire(reason));
    showInInputLine(reason);

    TAdvancedArray& reasons = m_session.settings().AwayReasons();
    const int known = reasons.FindRow(reason);
    if (known >= 0)
        reasons.DeleteRow(known);
    if (reasons.RowCount() == 0)
        reasons.AddRow();
    else
        reasons.InsertRow(0);
    reasons.SetCell(0, 0, reason);
    while (reasons.RowCount() > Settings::MaxAwayReasons)
        reasons.DeleteRow(reasons.RowCount() - 1);
    m_session.settings().writeAwayReasons();
}

void Away::AwayAtStart(const QString& reason) {
    showInInputLine(orUnknown(reason));
}

void Away::EndAway() {
    if (!m_session.IsAway)
        return;
    m_session.broadcast("TAwayEnd", m_session.ownGender(), Random2, Random3, Komunikat);
    m_session.IsAway = false;
    InputLine& input = m_session.inputLine();
    input.setText(QString());
    input.setEnabled(true);
    Q_EMIT awayChanged(false);
}

} // namespace mx
