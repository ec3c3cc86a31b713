#include "TransferWindows.h"

#include "TransferAnimation.h"
#include "shell/LanguageTable.h"
#include "transfer/FileTransfers.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace mx {
namespace {

QProgressBar* gauge(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setTextVisible(true);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #2050d0; }"));
    return bar;
}

} // namespace

TransferWindow::TransferWindow(const LanguageTable& language, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_language(language), m_gauge1(gauge(this)), m_gauge2(gauge(this)),
      m_label1(new QLabel(this)), m_label2(new QLabel(this)), m_label3(new QLabel(this)),
      m_animate(new TransferAnimation(this)), m_cancel(new QPushButton(this)) {
    m_cancel->setText(language.LngToStr0(25, 0));
    connect(m_cancel, &QPushButton::clicked, this, &TransferWindow::cancelClicked);
    move(0, 0);
}

void TransferWindow::showView(const TransferView& view) {
    if (!view.open) {
        m_animate->setRunning(false);
        hide();
        return;
    }
    setWindowTitle(view.caption);
    m_gauge1->setValue(view.gauge1);
    m_gauge2->setValue(view.gauge2);
    m_label1->setText(view.label1);
    m_label2->setText(m_language.LngToStr1(110, 0, view.protocol));
    m_label3->setText(view.rate);
    // A single file: one gauge, the protocol and the animation; a folder: two gauges and the
    // current file.
    if (view.dirTransfer) {
        setFixedSize(368, 156);
        m_gauge1->setGeometry(8, 8, 352, 16);
        m_gauge2->setGeometry(8, 30, 352, 16);
        m_label3->setGeometry(8, 54, 352, 18);
        m_label1->setGeometry(8, 104, 256, 18);
        m_cancel->setGeometry(272, 104, 88, 25);
    } else {
        setFixedSize(368, 128);
        m_animate->setGeometry(8, 2, 352, 52);
        m_gauge1->setGeometry(8, 58, 352, 16);
        m_label2->setGeometry(8, 80, 272, 18);
        m_label3->setGeometry(8, 100, 272, 18);
        m_cancel->setGeometry(288, 83, 72, 25);
    }
    m_gauge2->setVisible(view.dirTransfer);
    m_label1->setVisible(view.dirTransfer);
    m_label2->setVisible(!view.dirTransfer);
    m_animate->setVisible(!view.dirTransfer);
    m_animate->setRunning(view.animating && !view.dirTransfer);
    if (!isVisible())
        show();
}

namespace {

// The window's view of either side; both keep the same state names.
template <typename Side> TransferView viewOf(const Side& side, const QString& caption) {
    TransferView view;
    view.open = side.windowOpen;
    view.dirTransfer = side.DirTransfer;
    view.caption = caption;
    view.label1 = side.label1;
    view.protocol = side.protocol;
    view.rate = side.rateText;
    view.gauge1 = side.gauge1;
    view.gauge2 = side.gauge2;
    view.animating = side.animating;
    return view;
}

} // namespace

TfrmUpload::TfrmUpload(FileTransfers& transfers, const LanguageTable& language, QWidget* parent)
    : TransferWindow(language, parent) {
    const Upload& upload = transfers.upload();
    connect(&transfers.upload(), &Upload::changed, this, [this, &upload] {
        showView(viewOf(upload, upload.DirTransfer ? upload.caption
                                                   : QFileInfo(upload.FilePath).fileName()));
    });
    connect(this, &TransferWindow::cancelClicked, &transfers, &FileTransfers::requestCancelUpload);
}

TfrmDownload::TfrmDownload(FileTransfers& transfers, const LanguageTable& language, QWidget* parent)
    : TransferWindow(language, parent) {
    const Download& download = transfers.download();
    connect(&transfers.download(), &Download::changed, this,
            [this, &download] { showView(viewOf(download, download.caption)); });
    connect(this, &TransferWindow::cancelClicked, &transfers,
            &FileTransfers::requestCancelDownload);
}

} // namespace mx
