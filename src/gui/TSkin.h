#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace mx {

class MXSession;
class TMXMainForm;

// The skin chooser: the skin folders with each one's preview picture and description. OK loads
// the chosen skin and stores its name when every picture loaded.
class TSkin : public QDialog {
    Q_OBJECT
public:
    TSkin(MXSession& session, TMXMainForm& form);

    // Fills the list and shows the dialog without blocking.
    void open() override;
    QComboBox& skinList() { return *m_combo; }
    QLabel& preview() { return *m_preview; }
    QPlainTextEdit& description() { return *m_memo; }
    void przOKClick();

private:
    void showSkin(const QString& name);

    MXSession& m_session;
    TMXMainForm& m_form;
    QComboBox* m_combo = nullptr;
    QLabel* m_preview = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

} // namespace mx
