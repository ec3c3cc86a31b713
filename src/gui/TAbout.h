#pragma once

#include <QDialog>

namespace mx {

class MXSession;

// The about box: the program's name and version, where to find it and who made it. Opened
// without blocking, one at a time; it frees itself when closed.
class TAbout : public QDialog {
    Q_OBJECT
public:
    TAbout(MXSession& session, QWidget* parent = nullptr);

    // The addresses behind the box's links.
    static QString webPage() { return QStringLiteral("https://murmurax.example.org/"); }
    static QString mailAddress() { return QStringLiteral("mailto:author@murmurax.example.org"); }
    static QString forum() { return QStringLiteral("https://murmurax.example.org/forum/"); }
};

} // namespace mx
