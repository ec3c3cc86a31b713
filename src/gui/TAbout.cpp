/*
 * Builds the non-modal about box from language texts and the build-time addresses, with each
 * address shown as a link that opens through OpenURL. The box has a fixed size and is centred on
 * the primary screen.
 */
#include "TAbout.h"

#include "LinkOpener.h"
#include "TrayImages.h"
#include "shell/MXSession.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace mx {

// The build macros are spliced into string literals at compile time; mailAddress carries the
// mailto scheme, which the shown text strips again.
QString TAbout::webPage() {
    return QStringLiteral(MX_WEB_PAGE);
}
QString TAbout::mailAddress() {
    return QStringLiteral("mailto:" MX_MAIL_ADDRESS);
}
QString TAbout::forum() {
    return QStringLiteral(MX_FORUM);
}

TAbout::TAbout(MXSession& session, QWidget* parent) : QDialog(parent) {
    // Freed when closed, so each opening builds a new box.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const LanguageTable& lng = session.language();
    setWindowTitle(lng.LngToStr0(11, 0));

    auto* logo = new QLabel;
    logo->setPixmap(QPixmap::fromImage(TrayIconImage(0, 64)));
    logo->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("MurMurax v" MX_VERSION));
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    // A label that opens its address through the same checked path as the chat's links.
    auto link = [this, &session](const QString& address, const QString& shown) {
        // Address and text are escaped before they go into the anchor, so characters such as & or
        // < cannot break the markup.
        auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                     .arg(address.toHtmlEscaped(), shown.toHtmlEscaped()));
        label->setTextFormat(Qt::RichText);
        label->setCursor(Qt::PointingHandCursor);
        label->setObjectName(QStringLiteral("link"));
        // The session is captured by reference and must outlive the dialog, since the slot runs
        // whenever a link is activated.
        connect(label, &QLabel::linkActivated, this, [&session](const QString& url) {
            OpenURL(url, session.frontEnd(), session.language());
        });
        return label;
    };
    auto* details = new QFormLayout;
    details->addRow(lng.LngToStr0(217, 0), link(webPage(), webPage()));
    details->addRow(lng.LngToStr0(218, 0),
                    link(mailAddress(), mailAddress().mid(int(qstrlen("mailto:")))));
    details->addRow(lng.LngToStr0(219, 0), link(forum(), forum()));
    details->addRow(lng.LngToStr0(220, 0), new QLabel(lng.LngToStr0(222, 0)));
    details->addRow(lng.LngToStr0(221, 0), new QLabel(lng.LngToStr0(222, 0)));
    auto* thanks = new QLabel(lng.LngToStr0(223, 0));
    thanks->setWordWrap(true);

    auto* close = new QPushButton(lng.LngToStr0(27, 0));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addLayout(details);
    layout->addWidget(thanks);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // With SetFixedSize the dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Fixed size, in the middle of the screen.
    adjustSize();
    // adjustSize has already run, so rect() has the final size. The box's centre is put on the
    // centre of the screen's free area: a 300-wide box on a 1920-wide area has centre x 149
    // against 959, so it starts at x 810.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace mx
