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

    // The addresses behind the box's links, chosen when the program is built.
    static QString webPage();
    static QString mailAddress();
    static QString forum();
};

} // namespace mx
