/*
 * Drives the history's desktop pieces: the import's started signal makes a non-modal progress
 * dialog with no cancel button, progress moves its bar, and finished deletes it later. The history
 * window is made on the first open() and reused afterwards.
 */
#include "HistoryGui.h"

#include "HistoryWindow.h"
#include "history/History.h"
#include "history/HistoryImport.h"
#include "shell/MXSession.h"

#include <QProgressDialog>

namespace mx {

HistoryGui::HistoryGui(MXSession& session, QWidget* parent)
    : QObject(parent), m_session(session), m_parent(parent) {
    HistoryImport& import = session.history().import();
    connect(&import, &HistoryImport::started, this, [this] {
        m_progress = new QProgressDialog(m_parent);
        m_progress->setWindowTitle(m_session.language().LngToStr0(820, 0));
        m_progress->setLabelText(m_session.language().LngToStr0(831, 0));
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowModality(Qt::NonModal);
        m_progress->setRange(0, 100);
        m_progress->setMinimumDuration(500);
        m_progress->setValue(0);
    });
    // Progress is a percentage: 30 of 120 gives 25, and a total of zero or less shows 100.
    connect(&import, &HistoryImport::progress, this, [this](qint64 done, qint64 total) {
        if (m_progress)
            m_progress->setValue(total > 0 ? int(done * 100 / total) : 100);
    });
    connect(&import, &HistoryImport::finished, this, [this] {
        // m_progress is a QPointer, so it becomes null once the dialog is really deleted, and
        // later progress signals do nothing.
        if (m_progress)
            m_progress->deleteLater();
    });
}

void HistoryGui::open(const QString& partner) {
    if (!m_window)
        m_window = new HistoryWindow(m_session, m_parent);
    m_window->openFor(partner);
}

} // namespace mx
