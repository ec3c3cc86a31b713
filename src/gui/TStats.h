#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace mx {

class MXSession;

// The topic and statistics window: users on line and away, traffic, when the topic was set, and
// a field to set a new topic. Created once and only shown and hidden.
class TStats : public QDialog {
    Q_OBJECT
public:
    TStats(MXSession& session, QWidget* parent = nullptr);

    // Fills the figures and shows the window; an open window keeps the topic being typed.
    void imgSessionClick();
    void przOKClick();

    QLineEdit& edcTopic() { return *m_topic; }
    QLabel& usersLabel() { return *m_users; }
    QLabel& awayLabel() { return *m_away; }
    QLabel& topicSetLabel() { return *m_topicSet; }

private:
    void refresh();

    MXSession& m_session;
    QLineEdit* m_topic;
    QLabel* m_users;
    QLabel* m_away;
    QLabel* m_sent;
    QLabel* m_received;
    QLabel* m_topicSet;
};

} // namespace mx
