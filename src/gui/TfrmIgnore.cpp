#include "TfrmIgnore.h"

#include "common/ProductName.h"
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
    layout->addWidget(m_list, 0, 0, 4, 1);
    layout->addWidget(add, 0, 1);
    layout->addWidget(remove, 1, 1);
    layout->addWidget(close, 3, 1);

    connect(&session.status().ignoring(), &Ignoring::listChanged, this, &TfrmIgnore::fill);
    fill();
}

void TfrmIgnore::fill() {
    const QString selected = m_list->currentItem() ? m_list->currentItem()->text() : QString();
    m_list->clear();
    m_list->addItems(m_session.status().ignoring().nicks());
    const auto again = m_list->findItems(selected, Qt::MatchExactly);
    if (!again.isEmpty())
        m_list->setCurrentItem(again.first());
}

void TfrmIgnore::przDodajClick() {
    if (m_question) {
        m_question->raise();
        return;
    }
    m_question = new QInputDialog(this);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    m_question->setWindowTitle(ProductName());
    m_question->setLabelText(m_session.language().LngToStr0(89, 0));
    connect(m_question, &QInputDialog::textValueSelected, this,
            [this](const QString& nick) { m_session.status().ignoring().add(nick); });
    m_question->open();
}

void TfrmIgnore::przUsunClick() {
    if (const QListWidgetItem* item = m_list->currentItem())
        m_session.status().ignoring().remove(item->text());
}

} // namespace mx
