#pragma once

#include <QString>

class QLineEdit;

namespace mx {

// An input line's text after an edit. Pasted line breaks cannot show in a one-line edit, so the
// edit takes the line as it shows it (each break a blank, the caret kept) and that is what is
// sent.
QString keepOneLine(QLineEdit& edit, const QString& edited);

} // namespace mx
