#pragma once

#include <QDialog>

class QComboBox;

namespace mx {

class MXSession;

// The reason dialog of going away by hand: an editable list of the recent reasons, preset to the
// newest. Shown without a modal loop; OK goes away with the text, Cancel and closing do nothing.
class TAwayDialog : public QDialog {
    Q_OBJECT
public:
    TAwayDialog(MXSession& session, QWidget* parent = nullptr);

    QComboBox& reasons() { return *m_reasons; }

private:
    void przOKClick();

    MXSession& m_session;
    QComboBox* m_reasons;
};

} // namespace mx
