/*
 * Builds the ignore-list window and keeps its list in step with the session. fill rebuilds the
 * list when the ignore list reports listChanged, when any data in the user model changes, and when
 * new icons are set. Each nick gets the ignored or ignored-away picture, taken from the skin's
 * pixmaps when there are enough of them and drawn by UserIcon otherwise. Adding asks for a nick in
 * a non-modal QInputDialog. Adding and removing both go through Ignoring, and a system line is
 * written only when Ignoring reports a change.
 */
#include "TfrmIgnore.h"

#include "OwnedBoxes.h"
#include "UserIcons.h"
#include "common/ProductName.h"
#include "room/UserListModel.h"
#include "room/UserStatus.h"
#include "shell/MXSession.h"
#include "status/IgnoreList.h"
#include "status/StatusServices.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>

namespace mx {

TfrmIgnore::TfrmIgnore(MXSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_list(new QListWidget) {
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(20, 0));
    // Closing destroys the window, and the connections made with this as context go with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    m_list->setMinimumWidth(255);
    auto* add = new QPushButton(lng.LngToStr0(28, 0));
    auto* remove = new QPushButton(lng.LngToStr0(29, 0));
    auto* close = new QPushButton(lng.LngToStr0(27, 0));
    close->setDefault(true);
    connect(add, &QPushButton::clicked, this, &TfrmIgnore::przDodajClick);
    connect(remove, &QPushButton::clicked, this, &TfrmIgnore::przUsunClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QGridLayout(this);
    // The list spans four rows of column 0, and row 2 of column 1 stays empty, which sets the
    // close button apart from add and remove.
    layout->addWidget(m_list, 0, 0, 4, 1);
    layout->addWidget(add, 0, 1);
    layout->addWidget(remove, 1, 1);
    layout->addWidget(close, 3, 1);

    connect(&session.status().ignoring(), &Ignoring::listChanged, this, &TfrmIgnore::fill);
    // An ignored user who goes away or comes back changes his picture.
    connect(&session.users(), &QAbstractItemModel::dataChanged, this, &TfrmIgnore::fill);
    fill();
}

void TfrmIgnore::setIcons(const QList<QPixmap>& icons) {
    m_icons = icons;
    fill();
}

void TfrmIgnore::fill() {
    // The selection is remembered by its text because clear deletes every item; after the rebuild
    // the same nick is selected again if it is still listed.
    const QString selected = m_list->currentItem() ? m_list->currentItem()->text() : QString();
    m_list->clear();
    // Each nick with the ignored user's picture: away or not while in the room.
    const UserListModel& users = m_session.users();
    for (const QString& nick : m_session.status().ignoring().nicks()) {
        // A negative row means the nick is not in the room, and such a user is shown as not away.
        const int row = users.LVFindItem(nick);
        const bool away = row >= 0 && IsAwayStatus(users.row(row).UserStatus);
        const int icon = away ? IconIgnoredAway : IconIgnored;
        auto* item = new QListWidgetItem(nick, m_list);
        // The skin's picture, else the one drawn in code.
        item->setIcon(QIcon(icon < m_icons.size() ? m_icons.at(icon) : UserIcon(icon)));
    }
    // Exact match, so a selected "Bob" does not move to "bob" or "Bobby".
    const auto again = m_list->findItems(selected, Qt::MatchExactly);
    if (!again.isEmpty())
        m_list->setCurrentItem(again.first());
}

void TfrmIgnore::przDodajClick() {
    // A second click while the question is open only raises it, so one question at most is open at
    // a time.
    if (m_question) {
        m_question->raise();
        return;
    }
    m_question = new QInputDialog(this);
    // Deleted when closed; the QPointer then reads null, and the next click builds a fresh
    // question.
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    stayAboveOwner(*m_question, this);
    speakLanguage(*m_question, m_session.language());
    m_question->setWindowTitle(ProductName());
    m_question->setLabelText(m_session.language().LngToStr0(89, 0));
    // The window's own list is not touched here; it refreshes through fill on listChanged.
    connect(m_question, &QInputDialog::textValueSelected, this, [this](const QString& nick) {
        if (m_session.status().ignoring().add(nick))
            m_session.addSystemLine(m_session.language().LngToStr1(304, 0, nick));
    });
    // open shows the question without a nested event loop, and the answer arrives later through
    // textValueSelected.
    m_question->open();
}

void TfrmIgnore::przUsunClick() {
    const QListWidgetItem* item = m_list->currentItem();
    // With no selection there is nothing to remove.
    if (!item)
        return;
    const QString nick = item->text();
    if (m_session.status().ignoring().remove(nick))
        m_session.addSystemLine(m_session.language().LngToStr1(305, 0, nick));
}

} // namespace mx
