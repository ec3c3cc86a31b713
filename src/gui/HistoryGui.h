#pragma once

#include "HistoryWindow.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>

namespace mx {

class MXSession;

// The desktop side of the history: the history window, made when first opened, and the
// progress bar of the one-time import of the old logs, which never blocks the chat.
class HistoryGui : public QObject {
    Q_OBJECT
public:
    HistoryGui(MXSession& session, QWidget* parent);

    // Opens the window, filtered to one partner when given.
    void open(const QString& partner = {});
    HistoryWindow* window() const { return m_window; }
    QProgressDialog* importProgress() const { return m_progress; }

private:
    MXSession& m_session;
    QWidget* m_parent;
    QPointer<HistoryWindow> m_window;
    QPointer<QProgressDialog> m_progress;
};

} // namespace mx
