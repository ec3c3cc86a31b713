#pragma once

#include "shell/SettingsCatalog.h"

#include <QList>
#include <QString>
#include <QVariant>

class QFormLayout;
class QWidget;

namespace mx {

class LanguageTable;

// A control of the options dialog bound to one setting: setting name, the control's own name
// and the language text of its caption (-1: none). suffix: a text after the control.
// browseFolder: the edit holds a folder and has a button (that text) that picks one.
struct OptionRow {
    const char* setting;
    const char* component;
    int caption = -1;
    int suffix = -1;
    int browseFolder = -1;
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

    // Shows the draft's values. A font that is not installed shows as the font used in its
    // place.
    void fill(const SettingsDraft& draft);
    // What the controls show now counts as untouched (after the caller adjusted what they show).
    void takeAsUntouched();
    // The values of the controls; an untouched font or text leaves its setting as stored, and an
    // empty choice list leaves it as it is.
    void collect(SettingsDraft& draft) const;

    QWidget* control(const QString& setting) const;
    const SettingChoices& choices() const { return m_choices; }

private:
    struct Bound {
        const SettingRule* rule;
        QWidget* widget;
        QVariant untouched; // what the control showed after filling
    };
    static QVariant shown(QWidget* widget);
    const LanguageTable& m_language;
    SettingChoices m_choices;
    QList<Bound> m_bound;
};

} // namespace mx
