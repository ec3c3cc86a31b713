/*
 * Builds the topic and statistics window and keeps its figures current. refresh copies five
 * ready-made lines from the topic's statistics into the labels; the sender's and dispatcher's byte
 * counters call it again, but only while the window is visible. imgSessionClick refreshes, reloads
 * the editable topic only when the window was hidden, and brings the window forward. przOKClick
 * hands the typed text to the topic and hides the window unless the topic answers TooLong.
 */
#include "TStats.h"

#include "protocol/PacketSender.h"
#include "shell/MXSession.h"
#include "status/StatusServices.h"
#include "status/Topic.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mx {

TStats::TStats(MXSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_topic(new QLineEdit), m_users(new QLabel),
      m_away(new QLabel), m_sent(new QLabel), m_received(new QLabel), m_topicSet(new QLabel) {
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(19, 0));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Typing stops at the topic's own maximum, so most over-long topics cannot be entered at all.
    m_topic->setMaxLength(Topic::MaxTopicLength);
    m_topic->setMinimumWidth(340);
    auto* ok = new QPushButton(lng.LngToStr0(24, 0));
    ok->setDefault(true);
    auto* cancel = new QPushButton(lng.LngToStr0(25, 0));
    connect(ok, &QPushButton::clicked, this, &TStats::przOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);

    auto* layout = new QGridLayout(this);
    int row = 0;
    // Each label takes a full row across both columns, so row reaches 5; the caption, the edit and
    // the buttons then land on rows 5, 6 and 7.
    for (QLabel* label : {m_users, m_away, m_sent, m_received, m_topicSet})
        layout->addWidget(label, row++, 0, 1, 2);
    layout->addWidget(new QLabel(lng.LngToStr0(33, 0)), row++, 0, 1, 2);
    layout->addWidget(m_topic, row++, 0, 1, 2);
    layout->addWidget(ok, row, 0, Qt::AlignRight);
    layout->addWidget(cancel, row, 1, Qt::AlignLeft);

    // The traffic figures follow while the window shows.
    connect(&session.sender(), &PacketSender::bytesSentChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(&session.dispatcher(), &Dispatcher::bytesReceivedChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    // Filled once here so the labels have text before the first show.
    refresh();
}

void TStats::refresh() {
    const Topic::Statistics s = m_session.status().topic().statistics();
    m_users->setText(s.usersLine);
    m_away->setText(s.awayLine);
    m_sent->setText(s.sentLine);
    m_received->setText(s.receivedLine);
    m_topicSet->setText(s.topicSetLine);
}

void TStats::imgSessionClick() {
    refresh();
    // Only a hidden window takes the stored topic; an open one keeps the text the user is typing.
    if (!isVisible())
        m_topic->setText(m_session.status().topic().editableText());
    // Everything is selected so that a new topic replaces the old one as it is typed.
    m_topic->selectAll();
    show();
    raise();
    activateWindow();
}

void TStats::przOKClick() {
    QString text = m_topic->text();
    // TooLong keeps the window open and shows an error; Sent writes text back into the edit; Sent
    // and Unchanged both hide the window.
    switch (m_session.status().topic().setFromDialog(text)) {
    case Topic::SetResult::TooLong:
        m_session.frontEnd().showError(m_session.language().LngToStr0(147, 0));
        return;
    case Topic::SetResult::Sent:
        m_topic->setText(text);
        break;
    case Topic::SetResult::Unchanged:
        break;
    }
    hide();
}

} // namespace mx
