/*
 * Builds the options dialog's controls from setting rules and keeps each control paired with its
 * rule in m_bound. make creates and records a control, and addRows lays the controls out in a
 * form. fill copies a draft's values into the controls and records what they then show. collect
 * reads the controls back into a draft, skipping font and text controls still showing that
 * recorded state, so fill must run before collect.
 */
#include "OptionControls.h"

#include "OwnedBoxes.h"
#include "shell/LanguageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace mx {

QWidget* OptionControls::make(const OptionRow& row) {
    // The row's setting is expected in the catalog; the assert checks this only in debug builds.
    const SettingRule* rule = SettingsCatalog::find(QLatin1String(row.setting));
    Q_ASSERT(rule);
    // A negative caption means none, and the control gets an empty caption.
    const QString caption = row.caption >= 0 ? m_language.LngToStr0(row.caption, 0) : QString();
    QWidget* widget = nullptr;
    switch (rule->kind) {
    case SettingKind::Boolean:
        widget = new QCheckBox(caption);
        break;
    case SettingKind::Integer: {
        auto* spin = new QSpinBox;
        spin->setRange(rule->minimum, rule->maximum);
        widget = spin;
        break;
    }
    case SettingKind::Text: {
        auto* edit = new QLineEdit;
        // A maximum of zero or less leaves the edit's default length limit.
        if (rule->maximum > 0)
            edit->setMaxLength(rule->maximum);
        widget = edit;
        break;
    }
    case SettingKind::Choice: {
        auto* combo = new QComboBox;
        combo->addItems(rule->choiceList(m_choices));
        // Names beyond the list (any code page the converters know) may be typed.
        combo->setEditable(bool(rule->otherChoice));
        widget = combo;
        break;
    }
    case SettingKind::Font: {
        auto* combo = new QComboBox;
        combo->addItems(QFontDatabase::families());
        widget = combo;
        break;
    }
    }
    // Named after the row's component so it can be found by name; the binding's untouched value
    // stays empty until fill or takeAsUntouched.
    widget->setObjectName(QLatin1String(row.component));
    m_bound.append({rule, widget, {}});
    return widget;
}

// Rows are handled in order, and each goes through make, so m_bound follows the row order.
void OptionControls::addRows(QFormLayout& form, const QList<OptionRow>& rows) {
    for (const OptionRow& row : rows) {
        QWidget* widget = make(row);
        // A check box already carries its caption, so it takes the whole line.
        if (qobject_cast<QCheckBox*>(widget)) {
            form.addRow(widget);
            continue;
        }
        QWidget* field = widget;
        // A folder row wraps the control and a browse button in one widget, with the control
        // stretching. The control is expected to be a line edit, since the lambda below works on
        // it as one.
        if (row.browseFolder >= 0) {
            field = new QWidget;
            auto* line = new QHBoxLayout(field);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(widget, 1);
            auto* browse = new QPushButton(m_language.LngToStr0(row.browseFolder, 0));
            browse->setObjectName(QStringLiteral("btnBrowse") + QLatin1String(row.component));
            line->addWidget(browse);
            auto* edit = qobject_cast<QLineEdit*>(widget);
            // The edit is the connection's context, so the button stops acting once the edit is
            // gone.
            QObject::connect(browse, &QPushButton::clicked, edit, [edit] {
                // open() makes the dialog modal only for the options window; it deletes itself on
                // close and stays above an always-on-top owner.
                auto* dialog = new QFileDialog(edit->window());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                stayAboveOwner(*dialog, edit->window());
                dialog->setFileMode(QFileDialog::Directory);
                dialog->setOption(QFileDialog::ShowDirsOnly);
                // An empty edit leaves the dialog's own starting folder.
                if (!edit->text().isEmpty())
                    dialog->setDirectory(edit->text());
                QObject::connect(dialog, &QFileDialog::fileSelected, edit,
                                 [edit](const QString& folder) {
                                     // The chosen folder is stored with the platform's separators,
                                     // for example backslashes on Windows.
                                     edit->setText(QDir::toNativeSeparators(folder));
                                 });
                dialog->open();
            });
        } else if (row.suffix >= 0) {
            field = new QWidget;
            auto* line = new QHBoxLayout(field);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(widget);
            // The suffix label takes the spare width, so the control keeps its own size.
            line->addWidget(new QLabel(m_language.LngToStr0(row.suffix, 0)), 1);
        }
        // Whole captions: a long one goes above its control rather than wrapping.
        auto* label = new QLabel(m_language.LngToStr0(row.caption, 0));
        // The buddy is the control itself, not the wrapper, so the label's mnemonic focuses the
        // control.
        label->setBuddy(widget);
        form.addRow(label, field);
    }
}

// Each bound control gets the draft's value for its setting name, converted to the control's type.
void OptionControls::fill(const SettingsDraft& draft) {
    for (const Bound& bound : std::as_const(m_bound)) {
        const QVariant value = draft.value(bound.rule->name);
        if (auto* box = qobject_cast<QCheckBox*>(bound.widget)) {
            box->setChecked(value.toBool());
        } else if (auto* spin = qobject_cast<QSpinBox*>(bound.widget)) {
            spin->setValue(value.toInt());
        } else if (auto* edit = qobject_cast<QLineEdit*>(bound.widget)) {
            edit->setText(value.toString());
        } else if (auto* combo = qobject_cast<QComboBox*>(bound.widget)) {
            // MatchFixedString without a case flag compares case-insensitively, so a stored name
            // in different case still selects its item.
            int index = combo->findText(value.toString(), Qt::MatchFixedString);
            // A font that is not installed: the one the system uses for it.
            if (index < 0 && bound.rule->kind == SettingKind::Font)
                index = combo->findText(QFontInfo(QFont(value.toString())).family(),
                                        Qt::MatchFixedString);
            // A choice list that allows other names keeps an unknown, non-empty value by adding it
            // as the last item.
            if (index < 0 && bound.rule->otherChoice && !value.toString().isEmpty()) {
                combo->addItem(value.toString());
                index = combo->count() - 1;
            }
            // Still not found: the first item is shown. An empty list keeps index -1, and nothing
            // is selected.
            combo->setCurrentIndex(index < 0 && combo->count() > 0 ? 0 : index);
        }
    }
    // Records what is shown after substitutes and fallbacks were applied, so collect does not
    // mistake them for user edits.
    takeAsUntouched();
}

// Returns an invalid QVariant for a list with nothing selected that cannot be typed in, and for
// any other widget type.
QVariant OptionControls::shown(QWidget* widget) {
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        return box->isChecked();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->value();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget);
        combo && (combo->currentIndex() >= 0 || combo->isEditable()))
        return combo->currentText();
    return {};
}

void OptionControls::takeAsUntouched() {
    for (Bound& bound : m_bound)
        bound.untouched = shown(bound.widget);
}

void OptionControls::collect(SettingsDraft& draft) const {
    for (const Bound& bound : m_bound) {
        const QVariant value = shown(bound.widget);
        // A font or text left as shown keeps its stored value: the font that stands in for one
        // not installed here, or the words shown for a stored placeholder, are not stored.
        const bool keepsStored =
            (bound.rule->kind == SettingKind::Font || bound.rule->kind == SettingKind::Text) &&
            value == bound.untouched;
        // An invalid value leaves the draft's setting as it was, for example a non-editable list
        // with nothing selected.
        if (value.isValid() && !keepsStored)
            draft.values.insert(bound.rule->name, value);
    }
}

// Linear search by setting name; the first match wins, and nullptr is returned when no control was
// made for the setting.
QWidget* OptionControls::control(const QString& setting) const {
    for (const Bound& bound : m_bound)
        if (bound.rule->name == setting)
            return bound.widget;
    return nullptr;
}

} // namespace mx
