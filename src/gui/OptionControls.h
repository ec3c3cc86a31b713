#pragma once

#include "shell/SettingsCatalog.h"

#include <QList>
#include <QString>

class QFormLayout;
class QWidget;

namespace mx {

class LanguageTable;

// A control of the options dialog bound to one setting: setting name, the control's own name
// and the language text of its caption (-1: none). suffix: a text after the control.
struct OptionRow {
    const char* setting;
    const char* component;
    int caption = -1;
    int suffix = -1;
};

// Makes the control that edits a setting from the setting's kind (check box, bounded spin box,
// edit with its length limit, drop-down list of the program's choices or installed fonts),
// fills the controls from a draft and reads them back into one.
class OptionControls {
public:
    OptionControls(const LanguageTable& language, SettingChoices choices)
        : m_language(language), m_choices(std::move(choices)) {}

    // The control for the row; check boxes carry the caption themselves.
    QWidget* make(const OptionRow& row);
    // Each row as a line of the form: caption on the left, or a check box across.
    void addRows(QFormLayout& form, const QList<OptionRow>& rows);

    void fill(const SettingsDraft& draft);
    // Only controls with a value: an empty choice list leaves the setting as it is.
    void collect(SettingsDraft& draft) const;

    QWidget* control(const QString& setting) const;
    const SettingChoices& choices() const { return m_choices; }

private:
    struct Bound {
        const SettingRule* rule;
        QWidget* widget;
    };
    const LanguageTable& m_language;
    SettingChoices m_choices;
    QList<Bound> m_bound;
};

} // namespace mx
