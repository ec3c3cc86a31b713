#pragma once

#include "chat/TextSearch.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace mx {

class ChatPane;
class MXSession;

// The program's one find dialog, shared by the public pane and every private pane. It never
// blocks: it stays open beside the chat, and a search that reaches the end asks (without
// waiting) whether to go round.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(MXSession& session, QWidget* parent);

    // Ctrl+F (again false) and F3 (again true) in the window of target: F3 searches again when
    // the dialog already serves that pane, is closed and has a text; otherwise the dialog opens
    // for target, closing first where it served another pane.
    void openOrFindAgain(ChatPane* target, bool again);
    void openFor(ChatPane* target);
    // Searches the target from the current selection (FindDialog1Find).
    void findNext();

    ChatPane* target() const { return m_target; }
    bool FindDialogShown() const { return m_shown; }
    QString searchText() const;
    // For the caller's (and the tests') setting of the dialog's options.
    QLineEdit& whatEdit() { return *m_what; }
    void setOptions(bool down, bool matchCase, bool wholeWord);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TextSearch search() const;
    void foundAt(int position, int length);
    // Opens beside the window it searches, wholly on the screen.
    void placeBeside(const QWidget* window);
    // Moves off the match it found when it covers it.
    void uncover(ChatPane* pane);

    MXSession& m_session;
    QPointer<ChatPane> m_target;
    bool m_shown = false;
    int m_findPos = -1;
    QLineEdit* m_what = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
};

} // namespace mx
