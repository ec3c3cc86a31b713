#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace mx {

class Download;
class FileTransfers;
class LanguageTable;
class TransferAnimation;
class Upload;

// What a progress window shows, read from the upload or the download.
struct TransferView {
    bool open = false;
    bool dirTransfer = false;
    QString caption; // the window's title: direction, name and partner
    QString label1;  // the current file of a folder transfer
    QString protocol;
    QString rate;
    int gauge1 = 0;
    int gauge2 = 0;
    bool animating = false;
};

// The common face of the two progress windows: two gauges, the protocol, rate and time left, the
// animation and the cancel button. Created once and shown while a transfer runs.
class TransferWindow : public QWidget {
    Q_OBJECT
public:
    TransferWindow(const LanguageTable& language, QWidget* parent = nullptr);

    void showView(const TransferView& view);
    // Where the window opens: beside anchor (the main window), below the windows of the lower
    // slots, wholly on the screen.
    void setAnchor(QWidget* anchor, int slot);

    QProgressBar& gauge1() { return *m_gauge1; }
    QProgressBar& gauge2() { return *m_gauge2; }
    QLabel& label1() { return *m_label1; }
    QLabel& label2() { return *m_label2; }
    QLabel& label3() { return *m_label3; }
    TransferAnimation& animation() { return *m_animate; }
    QPushButton& przCancel() { return *m_cancel; }
    // The whole folder's gauge's caption (label1, the current file, is the other's).
    QLabel& folderGaugeLabel() { return *m_folderGaugeLabel; }

Q_SIGNALS:
    // The cancel button, or the title bar's close: both ask before cancelling.
    void cancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void placeBesideAnchor();

    const LanguageTable& m_language;
    QProgressBar* m_gauge1;
    QProgressBar* m_gauge2;
    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_label3;
    TransferAnimation* m_animate;
    QPushButton* m_cancel;
    QLabel* m_folderGaugeLabel;
    QWidget* m_anchor = nullptr;
    int m_slot = 0;
};

// The upload window.
class TfrmUpload : public TransferWindow {
    Q_OBJECT
public:
    TfrmUpload(FileTransfers& transfers, const LanguageTable& language, QWidget* parent = nullptr);
};

// The download window.
class TfrmDownload : public TransferWindow {
    Q_OBJECT
public:
    TfrmDownload(FileTransfers& transfers, const LanguageTable& language,
                 QWidget* parent = nullptr);
};

} // namespace mx
