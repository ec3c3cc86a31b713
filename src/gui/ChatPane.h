#pragma once

#include "chat/ChatStyle.h"

#include <QTextBrowser>

namespace mx {

// A read-only chat pane: lines in their colour and style, web and mail addresses clickable.
class ChatPane : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChatPane(QWidget* parent = nullptr);

    void appendLine(const ChatLine& line);
};

} // namespace mx
