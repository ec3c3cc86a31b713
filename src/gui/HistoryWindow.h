#pragma once

#include "history/HistoryQuery.h"
#include "history/StoredLine.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTimer;

namespace mx {

class MXSession;

// The history window (Ctrl+H): a search box with results while typing, filters for the public
// room, one partner and a date range, the words found marked in each result; a click on a
// result shows that day of its conversation around it. Export writes what the filters select
// as plain text or HTML. A second page lists the private lines waiting for their reader, with
// a button that cancels one.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(MXSession& session, QWidget* parent = nullptr);

    // Shows the window with the filter set to one partner (empty: every conversation).
    void openFor(const QString& partner);
    // The filter the controls describe.
    HistoryFilter filter() const;
    // Runs the search now (the window waits a moment after each key otherwise).
    void search();
    // Shows the day of the line with this id; the line is marked.
    void showDay(qint64 id);
    // Writes the selected lines to path (format by its extension); false on failure.
    bool exportTo(const QString& path);

    QLineEdit* searchBox() const { return m_search; }
    QComboBox* scopeBox() const { return m_scope; }
    QTextBrowser* results() const { return m_results; }
    QTextBrowser* dayView() const { return m_day; }
    QListWidget* pendingList() const { return m_pending; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* datesBox() const { return m_useDates; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    QLabel* statusLabel() const { return m_status; }

    // Text with every word of the search marked, HTML-escaped.
    static QString highlighted(const QString& text, const QStringList& words);

private:
    QWidget* buildSearchPage();
    QWidget* buildPendingPage();
    void refreshPartners();
    void refreshPending();
    void chooseExportFile();

    MXSession& m_session;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_scope = nullptr;
    QCheckBox* m_useDates = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTextBrowser* m_results = nullptr;
    QTextBrowser* m_day = nullptr;
    QLabel* m_status = nullptr;
    QListWidget* m_pending = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_typingPause = nullptr;
};

} // namespace mx
