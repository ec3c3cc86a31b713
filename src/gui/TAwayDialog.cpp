/*
 * Builds the away reason dialog from the session's stored reasons and, on OK, hands the chosen
 * text to the session's away logic.
 */
#include "TAwayDialog.h"

#include "shell/MXSession.h"
#include "status/Away.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mx {

TAwayDialog::TAwayDialog(MXSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_reasons(new QComboBox) {
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(13, 0));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_reasons->setEditable(true);
    // Typed text is not added to the list; only the stored reasons fill it.
    m_reasons->setInsertPolicy(QComboBox::NoInsert);
    m_reasons->lineEdit()->setMaxLength(500);
    m_reasons->setMinimumWidth(337);
    const TAdvancedArray& recent = session.settings().AwayReasons();
    for (int row = 0; row < recent.RowCount(); ++row)
        m_reasons->addItem(recent.GetCell(row, 0));
    // Starts with the first stored reason, or empty when none are stored, selected so that typing
    // replaces it.
    m_reasons->setEditText(recent.RowCount() > 0 ? recent.GetCell(0, 0) : QString());
    m_reasons->lineEdit()->selectAll();

    auto* ok = new QPushButton(lng.LngToStr0(24, 0));
    ok->setDefault(true);
    auto* cancel = new QPushButton(lng.LngToStr0(25, 0));
    connect(ok, &QPushButton::clicked, this, &TAwayDialog::przOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(lng.LngToStr0(43, 0)), 0, 0, 1, 2);
    layout->addWidget(m_reasons, 1, 0, 1, 2);
    layout->addWidget(ok, 2, 0, Qt::AlignRight);
    layout->addWidget(cancel, 2, 1, Qt::AlignLeft);
    m_reasons->setFocus();
}

void TAwayDialog::przOKClick() {
    // The text is read before accept, which closes a dialog that was set to delete itself on
    // close.
    const QString reason = m_reasons->currentText();
    accept();
    // Does nothing when the session is already away.
    if (!m_session.IsAway)
        m_session.away().GotoAway(reason);
}

} // namespace mx
