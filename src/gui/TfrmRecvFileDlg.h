#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mx {

class LanguageTable;

// The question about an incoming file (or folder): where to save it, yes or no. Not modal: the
// program goes on while it is open, and the sender's cancel closes it without an answer.
class TfrmRecvFileDlg : public QDialog {
    Q_OBJECT
public:
    // fileMode: a file is offered (else a folder). path: the proposed save path.
    TfrmRecvFileDlg(const LanguageTable& language, bool fileMode, const QString& question,
                    const QString& path, QWidget* parent = nullptr);

    QString path() const;
    void setPath(const QString& path);
    bool FileMode() const { return m_fileMode; }
    QLineEdit& LabeledEdit1() { return *m_edit; }
    QLabel& Label1() { return *m_label1; }
    QPushButton& btnYes() { return *m_yes; }
    QPushButton& btnNo() { return *m_no; }
    QPushButton& btnBrowse() { return *m_browse; }

    // Closes the question (answered, or withdrawn by the sender).
    void dismiss();

    // The folder part of a path: up to and including the last "/", "\" or ":".
    static QString folderOf(const QString& path);

Q_SIGNALS:
    // Yes, with a path whose folder exists; browsed: the user chose it in the browse dialog.
    // overwriteConfirmed: the save dialog already asked about replacing that file.
    void yesChosen(const QString& path, const QString& folder, bool browsed,
                   bool overwriteConfirmed);
    void noChosen();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnYesClick();
    // Opens the browse dialog; then() runs after the user picked something.
    void browse(std::function<void()> then);
    void BrowseForFile(std::function<void()> then);
    void BrowseForDir(std::function<void()> then);

    bool m_fileMode;
    bool m_browsed = false;
    bool m_overwriteConfirmed = false;
    bool m_dismissed = false;
    QLabel* m_label1;
    QLabel* m_editLabel;
    QLineEdit* m_edit;
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_browse;
};

} // namespace mx
