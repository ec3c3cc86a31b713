/*
 * Builds a two-tab window over the session's history: a search page whose text box, scope list,
 * date box and date edits each lead to search(), and a page listing the pending private lines with
 * a cancel button. search() turns filter() into HTML results whose links carry each line's id in
 * the fragment; a click on one calls showDay(), which shows that day with the search words marked
 * and scrolls to the clicked line. The pending list is rebuilt whenever the pending queue reports
 * a line queued, sent or dropped. Export uses the same filter() as the search.
 */
#include "HistoryWindow.h"

#include "history/History.h"
#include "history/PendingLines.h"
#include "shell/MXSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace mx {
namespace {

// Search as you type, but not for every key of a quick typist.
constexpr int TypingPauseMs = 150;

// Local date and time of a millisecond timestamp; showDay() drops the first 11 characters to keep
// only hh:mm:ss, so this format's width matters there.
QString timeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(u"yyyy-MM-dd hh:mm:ss");
}

} // namespace

HistoryWindow::HistoryWindow(MXSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session) {
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(820, 0));
    resize(760, 520);
    m_tabs = new QTabWidget;
    m_tabs->addTab(buildSearchPage(), lng.LngToStr0(820, 0));
    m_tabs->addTab(buildPendingPage(), lng.LngToStr0(841, 0));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    PendingLines& pending = session.history().pending();
    for (auto signal : {&PendingLines::queued, &PendingLines::sent, &PendingLines::dropped})
        connect(&pending, signal, this, &HistoryWindow::refreshPending);
}

QWidget* HistoryWindow::buildSearchPage() {
    const LanguageTable& lng = m_session.language();
    auto* page = new QWidget;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(lng.LngToStr0(851, 0));
    m_search->setClearButtonEnabled(true);
    m_scope = new QComboBox;
    m_useDates = new QCheckBox(lng.LngToStr0(837, 0));
    // The range starts one month back and ends today; both edits stay disabled until the date box
    // is checked.
    m_from = new QDateEdit(QDate::currentDate().addMonths(-1));
    m_to = new QDateEdit(QDate::currentDate());
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
        connect(m_useDates, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        connect(edit, &QDateEdit::dateChanged, this, &HistoryWindow::search);
    }
    auto* exportButton = new QPushButton(lng.LngToStr0(827, 0));
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::chooseExportFile);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(lng.LngToStr0(821, 0)));
    filters->addWidget(m_search, 2);
    filters->addWidget(m_scope, 1);
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_useDates);
    dates->addWidget(new QLabel(lng.LngToStr0(825, 0)));
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(lng.LngToStr0(826, 0)));
    dates->addWidget(m_to);
    dates->addStretch();
    dates->addWidget(exportButton);

    m_results = new QTextBrowser;
    // Result links are "#id" (see search()), so the fragment read as a number is the line id; with
    // setOpenLinks(false) the browser only emits anchorClicked and does not navigate.
    m_results->setOpenLinks(false);
    connect(m_results, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { showDay(url.fragment().toLongLong()); });
    m_day = new QTextBrowser;
    m_day->setOpenLinks(false);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_results);
    split->addWidget(m_day);
    m_status = new QLabel;

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(filters);
    layout->addLayout(dates);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    // Each key restarts this single-shot timer, so a search runs only after 150 ms without typing;
    // the scope list and the date box search at once.
    m_typingPause = new QTimer(this);
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(TypingPauseMs);
    connect(m_typingPause, &QTimer::timeout, this, &HistoryWindow::search);
    connect(m_search, &QLineEdit::textChanged, m_typingPause, qOverload<>(&QTimer::start));
    connect(m_scope, &QComboBox::currentIndexChanged, this, &HistoryWindow::search);
    connect(m_useDates, &QCheckBox::toggled, this, &HistoryWindow::search);
    return page;
}

QWidget* HistoryWindow::buildPendingPage() {
    auto* page = new QWidget;
    m_pending = new QListWidget;
    m_cancel = new QPushButton(m_session.language().LngToStr0(842, 0));
    m_cancel->setEnabled(false);
    // Cancel is usable only while a row is selected; row -1 means none.
    connect(m_pending, &QListWidget::currentRowChanged, this,
            [this](int row) { m_cancel->setEnabled(row >= 0); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The item's user data holds the pending line's id, set in refreshPending().
        const QListWidgetItem* item = m_pending->currentItem();
        if (item)
            m_session.history().pending().cancel(item->data(Qt::UserRole).toLongLong());
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_pending, 1);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    return page;
}

void HistoryWindow::openFor(const QString& partner) {
    refreshPartners();
    refreshPending();
    // An empty partner picks the first entry, every conversation; a partner not in the history's
    // list gets its own entry appended and selected.
    const int index = partner.isEmpty() ? 0 : m_scope->findData(partner);
    if (index < 0) {
        m_scope->addItem(m_session.language().LngToStr1(824, 0, partner), partner);
        m_scope->setCurrentIndex(m_scope->count() - 1);
    } else {
        m_scope->setCurrentIndex(index);
    }
    m_tabs->setCurrentIndex(0);
    // The search runs before show(), so the window opens with its results already filled.
    search();
    show();
    raise();
    activateWindow();
    m_search->setFocus();
}

void HistoryWindow::refreshPartners() {
    const LanguageTable& lng = m_session.language();
    const QVariant chosen = m_scope->currentData();
    // Blocking signals keeps clear() and the refill from starting a search for each index change;
    // the earlier choice is found again by its data, or the first entry is used when it is gone.
    const QSignalBlocker quiet(m_scope);
    m_scope->clear();
    m_scope->addItem(lng.LngToStr0(822, 0), QVariant());
    // filter() compares the scope with this same marker to pick the public room.
    m_scope->addItem(lng.LngToStr0(823, 0), QStringLiteral("\x01public"));
    for (const QString& partner : m_session.history().partners())
        m_scope->addItem(lng.LngToStr1(824, 0, partner), partner);
    m_scope->setCurrentIndex(qMax(0, m_scope->findData(chosen)));
}

void HistoryWindow::refreshPending() {
    m_pending->clear();
    for (const PendingLine& line : m_session.history().pending().waiting()) {
        // Each row reads: clock mark, creation time, an arrow to the partner, then the text.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2 \u2192 %3: %4")
                .arg(PendingLines::clockMark(), timeText(line.createdMs), line.partner, line.text),
            m_pending);
        item->setData(Qt::UserRole, line.id);
    }
    m_cancel->setEnabled(m_pending->currentRow() >= 0);
}

HistoryFilter HistoryWindow::filter() const {
    HistoryFilter filter;
    filter.text = m_search->text();
    const QVariant scope = m_scope->currentData();
    // No data (the first entry) keeps the filter's default scope; the marker selects the public
    // room; any other string is a partner name.
    if (scope.toString() == u"\x01public") {
        filter.scope = HistoryFilter::Scope::PublicRoom;
    } else if (scope.isValid()) {
        filter.scope = HistoryFilter::Scope::Partner;
        filter.partner = scope.toString();
    }
    if (m_useDates->isChecked()) {
        filter.fromMs = m_from->date().startOfDay().toMSecsSinceEpoch();
        // The end is the start of the day after the last date, so a range from and to the same day
        // covers that whole day.
        filter.toMs = m_to->date().addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return filter;
}

// Each word is regex-escaped and joined into one case-insensitive alternation; the text between
// matches and the matches themselves are escaped apart, so the added span tags are the only
// markup. With words "foo" and "bar", "Foo bar" gets two marked spans and keeps its original case.
QString HistoryWindow::highlighted(const QString& text, const QStringList& words) {
    if (words.isEmpty())
        return text.toHtmlEscaped();
    QStringList escaped;
    for (const QString& word : words)
        escaped.append(QRegularExpression::escape(word));
    const QRegularExpression pattern(QStringLiteral("(%1)").arg(escaped.join(u'|')),
                                     QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last).toHtmlEscaped();
        out += QStringLiteral("<span style=\"background:#ffe066\"><b>") +
               m.captured().toHtmlEscaped() + QStringLiteral("</b></span>");
        last = m.capturedEnd();
    }
    return out + text.mid(last).toHtmlEscaped();
}

void HistoryWindow::search() {
    // Stopping the timer keeps a pending typing pause from running the same search a second time.
    m_typingPause->stop();
    const HistoryFilter wanted = filter();
    const QList<StoredLine> lines = m_session.history().search(wanted);
    const QStringList words = HistoryQuery::words(wanted.text);
    QString html;
    // Each result links to "#id" and shows time, conversation, nick and the text with its words
    // marked.
    for (const StoredLine& line : lines)
        html += QStringLiteral("<p><a href=\"#%1\">%2</a> &lt;%3&gt; <b>[%4]</b> %5</p>")
                    .arg(QString::number(line.id), timeText(line.atMs),
                         line.conversation().toHtmlEscaped(), line.nick.toHtmlEscaped(),
                         highlighted(line.text, words));
    m_results->setHtml(html);
    m_status->setText(m_session.language().LngToStr1(828, 0, QString::number(lines.size())));
}

void HistoryWindow::showDay(qint64 id) {
    // The search box's current text is used, so marks follow what is typed now, not the search
    // that produced the clicked result.
    const QList<StoredLine> lines = m_session.history().dayAround(id);
    const QStringList words = HistoryQuery::words(m_search->text());
    QString html;
    for (const StoredLine& line : lines) {
        const QString body = QStringLiteral("%1 <b>[%2]</b> %3")
                                 .arg(timeText(line.atMs).mid(11), line.nick.toHtmlEscaped(),
                                      highlighted(line.text, words));
        // Only the clicked line gets the "hit" anchor and a background; scrollToAnchor then brings
        // it into view.
        html += line.id == id ? QStringLiteral("<p style=\"background:#e0ecff\"><a name=\"hit\">"
                                               "</a>%1</p>")
                                    .arg(body)
                              : QStringLiteral("<p>%1</p>").arg(body);
    }
    m_day->setHtml(html);
    m_day->scrollToAnchor(QStringLiteral("hit"));
    // The title, built from the first line's conversation and date, is set only when the day has
    // lines.
    if (!lines.isEmpty())
        m_day->setDocumentTitle(m_session.language().LngToStr2(
            852, 0, lines.first().conversation(),
            QDateTime::fromMSecsSinceEpoch(lines.first().atMs).date().toString(u"yyyy-MM-dd")));
}

// The status label shows either the history's error text or the count of lines written and the
// path; the format is chosen from the path.
bool HistoryWindow::exportTo(const QString& path) {
    int count = 0;
    QString error;
    const LanguageTable& lng = m_session.language();
    if (!m_session.history().exportTo(path, filter(), HistoryExport::formatForPath(path), &count,
                                      &error)) {
        m_status->setText(lng.LngToStr1(845, 0, error));
        return false;
    }
    m_status->setText(lng.LngToStr2(846, 0, QString::number(count), path));
    return true;
}

void HistoryWindow::chooseExportFile() {
    // Not a modal wait: the answer comes back through the signal.
    auto* dialog = new QFileDialog(this, m_session.language().LngToStr0(843, 0));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(m_session.language().LngToStr0(844, 0));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { exportTo(path); });
    dialog->open();
}

} // namespace mx
