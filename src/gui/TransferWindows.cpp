/*
 * Builds the two progress windows. TransferWindow creates its gauges, labels, animation and cancel
 * button once. Each subclass listens to its side's changed signal, turns that side's state into a
 * TransferView through viewOf, and passes it to showView. showView hides the window for a closed
 * view; otherwise it refreshes every text and value, switches between the single-file and folder
 * layouts, and places the window beside its anchor only if it is not already showing. Cancelling,
 * by the button or the title bar's close, only emits cancelClicked, which each subclass wires to
 * FileTransfers.
 */
#include "TransferWindows.h"

#include "ScreenFit.h"
#include "TransferAnimation.h"
#include "shell/LanguageTable.h"
#include "transfer/FileTransfers.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace mx {
namespace {

// Every gauge works in percent: range 0 to 100 with the number drawn on the bar.
QProgressBar* gauge(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setTextVisible(true);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #2050d0; }"));
    return bar;
}

} // namespace

// The children get no geometry here; showView sizes and places them at each showing.
// CustomizeWindowHint drops the default frame buttons, so the title bar keeps only a close button.
TransferWindow::TransferWindow(const LanguageTable& language, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_language(language), m_gauge1(gauge(this)), m_gauge2(gauge(this)),
      m_label1(new QLabel(this)), m_label2(new QLabel(this)), m_label3(new QLabel(this)),
      m_animate(new TransferAnimation(this)), m_cancel(new QPushButton(this)),
      m_folderGaugeLabel(new QLabel(this)) {
    // The button only raises the signal; the subclasses connect it to FileTransfers' cancel
    // request.
    connect(m_cancel, &QPushButton::clicked, this, &TransferWindow::cancelClicked);
}

// Only stored: the position is worked out the next time showView finds the window hidden, so a new
// anchor or slot does not move a window already on screen.
void TransferWindow::setAnchor(QWidget* anchor, int slot) {
    m_anchor = anchor;
    m_slot = slot;
}

void TransferWindow::closeEvent(QCloseEvent* event) {
    // A close reaching a hidden window gets QWidget's default handling; only a visible window
    // turns it into a cancel request.
    if (!isVisible())
        return QWidget::closeEvent(event);
    // The title bar's close is the cancel button: it asks, and the window stays meanwhile.
    event->ignore();
    Q_EMIT cancelClicked();
}

void TransferWindow::placeBesideAnchor() {
    // Without an anchor the primary screen is used; with no screen at all the window is not moved.
    QScreen* screen = m_anchor ? m_anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame is not known before the window shows: the title bar's usual height stands in.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 6;
    // The estimated outer size: the client size plus 2 pixels of width and the title bar estimate
    // in height.
    const QSize frame(width() + 2, height() + titleBar);
    constexpr int Gap = 8;
    // With the main window hidden, the anchor becomes a 1x1 box 8 pixels inside the screen's top
    // right corner. The right-hand spot then starts past the screen edge, so the left-side rule
    // applies. The window lands at x = right - 16 - frame width, its right edge 16 pixels from the
    // screen's edge.
    const QRect anchor = m_anchor && m_anchor->window()->isVisible()
                             ? m_anchor->window()->frameGeometry()
                             : QRect(available.topRight() - QPoint(Gap, -Gap), QSize(1, 1));
    // Slots stack downwards. Example: anchor right 899, top 50, frame height 158. Slot 1 gives
    // corner (908, 216), the frame height plus one gap below slot 0.
    QPoint corner(anchor.right() + 1 + Gap, anchor.top() + m_slot * (frame.height() + Gap));
    // No room on the right: the left side of the main window.
    if (corner.x() + frame.width() > available.right() + 1)
        corner.setX(anchor.left() - Gap - frame.width());
    // keptInside gets the available area, so the final position is bounded by the screen's usable
    // region.
    move(keptInside(QRect(corner, frame), available));
}

void TransferWindow::showView(const TransferView& view) {
    if (!view.open) {
        // The animation is stopped before hiding so it does not keep running out of sight.
        m_animate->setRunning(false);
        hide();
        return;
    }
    // Set at each showing: the language file is read after the windows exist.
    m_cancel->setText(m_language.LngToStr0(25, 0));
    m_folderGaugeLabel->setText(m_language.LngToStr0(730, 0));
    setWindowTitle(view.caption);
    m_gauge1->setValue(view.gauge1);
    m_gauge2->setValue(view.gauge2);
    m_label1->setText(view.label1);
    // The protocol is not shown raw; it is set inside language text 110.
    m_label2->setText(m_language.LngToStr1(110, 0, view.protocol));
    m_label3->setText(view.rate);
    // A single file: one gauge, the protocol and the animation; a folder: the current file over
    // its gauge, the whole folder over the second.
    if (view.dirTransfer) {
        setFixedSize(368, 132);
        m_label1->setGeometry(8, 6, 352, 18);
        m_gauge1->setGeometry(8, 26, 352, 16);
        m_folderGaugeLabel->setGeometry(8, 48, 352, 18);
        m_gauge2->setGeometry(8, 68, 352, 16);
        m_label3->setGeometry(8, 96, 256, 18);
        m_cancel->setGeometry(272, 98, 88, 25);
    } else {
        setFixedSize(368, 128);
        m_animate->setGeometry(8, 2, 352, 52);
        m_gauge1->setGeometry(8, 58, 352, 16);
        m_label2->setGeometry(8, 80, 272, 18);
        m_label3->setGeometry(8, 100, 272, 18);
        m_cancel->setGeometry(280, 83, 80, 25);
    }
    // The current-file label, second gauge and folder caption appear only for folders; the
    // protocol line and animation appear only for single files.
    m_gauge2->setVisible(view.dirTransfer);
    m_label1->setVisible(view.dirTransfer);
    m_folderGaugeLabel->setVisible(view.dirTransfer);
    m_label2->setVisible(!view.dirTransfer);
    m_animate->setVisible(!view.dirTransfer);
    // The side's animating flag counts only for single files; in the folder layout the animation
    // is hidden and kept stopped.
    m_animate->setRunning(view.animating && !view.dirTransfer);
    // Placement reads the fixed size set just above, so it must follow the layout. Because it runs
    // only when the window is hidden, later updates leave a window the user moved where it is.
    if (!isVisible()) {
        placeBesideAnchor();
        show();
    }
}

namespace {

// The window's view of either side; both keep the same state names.
// A sealed transfer says so in the caption, for single files and folders alike.
template <typename Side>
TransferView viewOf(const Side& side, const QString& caption, bool sealed,
                    const LanguageTable& language) {
    // The side's fields are copied one for one; only the caption is changed. A sealed transfer
    // gets language text 794 in brackets after it, as "caption (text 794)".
    TransferView view;
    view.open = side.windowOpen;
    view.dirTransfer = side.DirTransfer;
    view.caption =
        sealed ? QStringLiteral("%1 (%2)").arg(caption, language.LngToStr0(794, 0)) : caption;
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
    // The lambda keeps references to transfers, upload and language, so these must outlive the
    // window. The window as context drops the connection when the window is destroyed.
    connect(&transfers.upload(), &Upload::changed, this, [this, &transfers, &upload, &language] {
        // A folder upload is titled by its caption, a single file by the last part of its path:
        // "dir/report.pdf" gives "report.pdf".
        const QString name =
            upload.DirTransfer ? upload.caption : QFileInfo(upload.FilePath).fileName();
        showView(viewOf(upload, language.LngToStr2(723, 0, name, upload.ReceiverNick),
                        transfers.uploadSealed(), language));
    });
    // Whether and how the upload stops is left to FileTransfers; the window neither hides nor
    // changes itself here.
    connect(this, &TransferWindow::cancelClicked, &transfers, &FileTransfers::requestCancelUpload);
}

TfrmDownload::TfrmDownload(FileTransfers& transfers, const LanguageTable& language, QWidget* parent)
    : TransferWindow(language, parent) {
    const Download& download = transfers.download();
    // Unlike the upload, the download is always titled by its caption, inside language text 724
    // with the sender's nick.
    connect(&transfers.download(), &Download::changed, this,
            [this, &transfers, &download, &language] {
                showView(viewOf(download,
                                language.LngToStr2(724, 0, download.caption, download.SenderNick),
                                transfers.downloadSealed(), language));
            });
    connect(this, &TransferWindow::cancelClicked, &transfers,
            &FileTransfers::requestCancelDownload);
}

} // namespace mx
