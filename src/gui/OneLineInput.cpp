/*
 * Keeps a one-line edit free of line breaks after an edit, rewriting the edit only when a break is
 * present and clamping the caret to the new length.
 */
#include "OneLineInput.h"

#include "chat/InputLine.h"

#include <QLineEdit>

namespace mx {

QString keepOneLine(QLineEdit& edit, const QString& edited) {
    if (!edited.contains(u'\n') && !edited.contains(u'\r'))
        return edited;
    const QString line = InputLine::OneLine(edited);
    const int cursor = edit.cursorPosition();
    edit.setText(line);
    edit.setCursorPosition(qMin(cursor, int(line.size())));
    return line;
}

} // namespace mx
