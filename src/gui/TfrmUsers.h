#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>

class QTreeWidget;

namespace mx {

class MXSession;
struct InfoRow;

// The users window: every copy's answer with nick, user@computer, address, version, system,
// running time and answer time, sortable by any column. Created once, shown and hidden.
class TfrmUsers : public QDialog {
    Q_OBJECT
public:
    TfrmUsers(MXSession& session, QWidget* parent = nullptr);

    // Clears the list, shows the window in front and asks every copy.
    void imgUsersClick();
    void setIcons(const QList<QPixmap>& icons) { m_icons = icons; }
    QTreeWidget& list() { return *m_list; }

private:
    void addRow(const InfoRow& row);
    void fill();

    MXSession& m_session;
    QTreeWidget* m_list;
    QList<QPixmap> m_icons;
};

} // namespace mx
