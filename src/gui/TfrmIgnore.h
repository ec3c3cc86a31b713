#pragma once

#include <QDialog>
#include <QInputDialog>
#include <QPixmap>
#include <QPointer>

class QInputDialog;
class QListWidget;

namespace mx {

class MXSession;

// The ignore-list window: mirrors the ignore list while it exists, adds a typed nick and
// removes the selected one. At most one exists; it frees itself when closed.
class TfrmIgnore : public QDialog {
    Q_OBJECT
public:
    TfrmIgnore(MXSession& session, QWidget* parent = nullptr);

    QListWidget& list() { return *m_list; }
    // The user list's pictures (the skin's), by index.
    void setIcons(const QList<QPixmap>& icons);
    // Asks for a nick (without a modal loop); the answer adds it.
    void przDodajClick();
    void przUsunClick();
    // The open nick question, while it shows.
    QInputDialog* nickQuestion() const { return m_question; }

private:
    void fill();

    MXSession& m_session;
    QListWidget* m_list;
    QList<QPixmap> m_icons;
    // Guarded: the question is a child and may go before or with this window.
    QPointer<QInputDialog> m_question;
};

} // namespace mx
