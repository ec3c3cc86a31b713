/*
 * Shows the answers collected in the session's UserInfo as a table with one row per answer and a
 * fixed column order. The window keeps no rows of its own. It rebuilds from UserInfo's rows on
 * creation and after each sort, appends a row on rowAdded and empties on cleared. Header clicks
 * are passed to UserInfo, which does the sorting and then signals rowsSorted so that the arrow and
 * the rows follow.
 */
#include "TfrmUsers.h"

#include "shell/MXSession.h"
#include "status/StatusServices.h"
#include "status/UserInfo.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mx {
namespace {

// Starting widths in pixels, one per column in UserInfo's column order; the user and system
// columns may widen later in addRow.
constexpr int kColumnWidths[UserInfo::ColumnCount] = {118, 100, 95, 33, 95, 48, 39};
// Column captions are consecutive language entries from this one on, one per column.
constexpr int kFirstCaption = 313; // "Nick" .. "Delay"

} // namespace

TfrmUsers::TfrmUsers(MXSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_list(new QTreeWidget) {
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(21, 0));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    resize(561, 233);
    QStringList captions;
    for (int column = 0; column < UserInfo::ColumnCount; ++column)
        captions << lng.LngToStr0(kFirstCaption + column, 0);
    m_list->setHeaderLabels(captions);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < UserInfo::ColumnCount; ++column)
        m_list->setColumnWidth(column, kColumnWidths[column]);
    m_list->header()->setSectionsClickable(true);
    // The arrow appears with the first click: until then the answers stand in arrival order.
    m_list->header()->setSortIndicatorShown(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    UserInfo& info = session.status().userInfo();
    // Sorting belongs to UserInfo; the header only forwards the clicked section.
    connect(m_list->header(), &QHeaderView::sectionClicked, &info, &UserInfo::ListView1ColumnClick);
    connect(&info, &UserInfo::cleared, m_list, &QTreeWidget::clear);
    connect(&info, &UserInfo::rowsSorted, this, [this, &info] {
        m_list->header()->setSortIndicatorShown(true);
        m_list->header()->setSortIndicator(
            info.sortColumn(), info.sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        fill();
    });
    connect(&info, &UserInfo::rowAdded, this,
            [this, &info](int index) { addRow(info.rows().at(index)); });
    fill();
}

void TfrmUsers::addRow(const InfoRow& row) {
    auto* item =
        new QTreeWidgetItem(QStringList{row.nick, row.user, row.ip, row.version, row.os, row.uptime,
                                        row.delayMs ? QString::number(*row.delayMs) : QString()});
    item->setTextAlignment(UserInfo::PresentColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(UserInfo::DelayColumn, Qt::AlignRight | Qt::AlignVCenter);
    // A cut text shows whole in its hint.
    for (int column = 0; column < UserInfo::ColumnCount; ++column)
        item->setToolTip(column, item->text(column));
    // An icon index outside the list set by setIcons leaves the row without an icon, which also
    // covers the case where no icons are set yet.
    if (row.icon >= 0 && row.icon < m_icons.size())
        item->setIcon(0, QIcon(m_icons.at(row.icon)));
    m_list->addTopLevelItem(item);
    // The system's name is long: its column grows to the longest one shown.
    for (const int column : {int(UserInfo::UserColumn), int(UserInfo::OSColumn)})
        m_list->setColumnWidth(
            column, qMax(m_list->columnWidth(column),
                         m_list->fontMetrics().horizontalAdvance(item->text(column)) + 16));
}

void TfrmUsers::fill() {
    // Clearing first keeps a refill, such as the one after a sort, from doubling the rows.
    m_list->clear();
    for (const InfoRow& row : m_session.status().userInfo().rows())
        addRow(row);
}

void TfrmUsers::imgUsersClick() {
    show();
    raise();
    activateWindow();
    // The window comes forward first; the request itself is left to UserInfo.
    m_session.status().userInfo().imgUsersClick();
}

} // namespace mx
