/*
 * Builds the options dialog from tables of settings rows plus some controls made by hand.
 * OptionControls creates, names and labels each table control by its setting name; the code here
 * adds RGB sliders with number edits and a coloured nick sample, two font-size sliders, radio
 * pairs and the personal sound list. FormCreate must run after every page exists: it takes a draft
 * of the stored settings, fills the controls, sets the hand-made ones, and wires the enabling
 * rules and the live size handlers. draft turns the controls back into a SettingsDraft, and
 * btnApplyClick passes that draft to SettingsApply. reject undoes the window sizes, which the
 * sliders change as they move.
 */
#include "TfrmOptions.h"

#include "TMXMainForm.h"
#include "keys/KeyExchange.h"
#include "server/ServerConnection.h"
#include "shell/MXSession.h"
#include "shell/SettingsApply.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mx {
namespace {

// The settings of the general page's look group and of the program page, in their order.
const QList<OptionRow> kLookRows = {
    {"Skin", "ComboBoxSkin", 500},
    {"Font_Public", "ComboBox3", 215},
    {"Font_Priv", "ComboBox4", 216},
    {"PublicFontSize", "SpinEdit3", 150},
    {"PrivFontSize", "SpinEdit4", 151},
    {"ShowTopicAtStart", "CheckBox8", 73},
    {"ShowTimeInChatWindow", "CheckBox9", 84},
    {"TimeFormat", "Edit12", 85},
    {"PaneHistoryLines", "SpinEditPaneHistory", 623},
    {"HistoryDays", "SpinEditHistoryDays", 829},
    {"PendingDays", "SpinEditPendingDays", 830},
};
// Rows in table order. shareRow later pulls the password button onto ServerTLS's row and SealFiles
// onto RememberLastDir's row.
const QList<OptionRow> kProgramRows = {
    {"DontAskQuitQuestion", "CheckBox1", 31},
    {"LoadAtStartup", "CheckBox4", 36},
    {"LogMessages", "CheckBox6", 63},
    {"LogPrivMessages", "CheckBox7", 64},
    {"HigherPriority", "CheckBox10", 152},
    {"SaveWindowPos", "CheckBox11", 158},
    {"DesktopNotifications", "CheckBoxDesktopNotifications", 622},
    {"TimeoutTime", "SpinEdit1", 62},
    {"Language", "ComboBox2", 32},
    {"CodePage", "ComboBoxCodePage", 501},
    {"IPAddress", "ComboBox1", 72},
    {"AwayOnStart", "CheckBox2", 71},
    {"StartAwayText", "LabeledEdit1", 745},
    {"AutoAwayTime", "SpinEdit2", 91, 92},
    {"AutoAwayText", "LabeledEdit2", 746},
    {"DefaultDir", "Edit11", 143, -1, 736},
    {"RememberLastDir", "CheckBox5", 65},
    {"SealFiles", "CheckBoxSealFiles", 798},
    {"LAN", "CheckBoxLAN", 562},
    {"ServerAddress", "EditServerAddress", 563},
    {"ServerPort", "SpinEditServerPort", 564},
    {"LoginName", "EditLoginName", 565},
    {"ServerTLS", "CheckBoxServerTLS", 945},
};

// Puts second on first's row (second's own row, if any, goes): a page with many settings still
// fits a small screen.
void shareRow(QFormLayout& form, QWidget* first, QWidget* second) {
    // Takes the row of widget out of the form, leaving the widget itself alone; its row number.
    const auto takeRowOf = [&form](QWidget* widget) {
        // Stays -1 when the widget is not in the form; nothing is then taken, and -1 is returned.
        int row = -1;
        QFormLayout::ItemRole role{};
        form.getWidgetPosition(widget, &row, &role);
        if (row < 0)
            return row;
        // takeRow removes the row without deleting anything; the label widget and both layout
        // items are deleted here, while the field widget survives so that it can move into the
        // shared line.
        const QFormLayout::TakeRowResult taken = form.takeRow(row);
        if (taken.labelItem)
            delete taken.labelItem->widget();
        delete taken.labelItem;
        delete taken.fieldItem;
        return row;
    };
    // second's row goes first because removing it can renumber first's row: with second on row 5
    // and first on row 20, first moves to 19, and 19 is where the shared line goes.
    takeRowOf(second);
    const int row = takeRowOf(first);
    auto* shared = new QWidget;
    auto* line = new QHBoxLayout(shared);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(first);
    line->addStretch(1);
    line->addWidget(second);
    // If first was not in the form, row is -1 and Qt appends the line at the end.
    form.insertRow(row, shared);
}

// The away reason the settings store for "none given" (and send as such).
const QString StoredUnknownReason = QStringLiteral("<Unknown Reason>");

// A colour number 0..255: more cannot be typed, and what is left unfinished (an empty edit)
// becomes the bar's value again when the edit is left.
class ColourValidator : public QIntValidator {
public:
    // Intermediate covers text that has no value yet, such as an empty edit, and numbers that
    // QIntValidator still calls unfinished, such as 256 typed after 25. The second kind is turned
    // into Invalid, so the keystroke is refused.
    ColourValidator(const QSlider& bar, QObject* parent)
        : QIntValidator(0, 255, parent), m_bar(bar) {}
    State validate(QString& input, int& pos) const override {
        const State state = QIntValidator::validate(input, pos);
        return state == Intermediate && !input.isEmpty() && input.toInt() > top() ? Invalid : state;
    }
    // Runs when editing ends on unacceptable text, such as an empty edit; the text becomes the
    // slider's current value, for example 120.
    void fixup(QString& input) const override { input = QString::number(m_bar.value()); }

private:
    const QSlider& m_bar;
};

// A slider with its value beside it ("120 %").
QWidget* withValue(QSlider* bar, const QString& unit) {
    auto* field = new QWidget;
    auto* line = new QHBoxLayout(field);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(bar, 1);
    auto* value = new QLabel;
    value->setObjectName(bar->objectName() + QStringLiteral("Value"));
    // Sized for the widest text, "000 %", so the slider does not shift when the value goes from 99
    // to 100.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000 %")));
    const auto show = [value, unit](int position) {
        value->setText(QString::number(position) + unit);
    };
    QObject::connect(bar, &QSlider::valueChanged, value, show);
    // Shows the starting value; later values arrive through valueChanged.
    show(bar->value());
    line->addWidget(value);
    return field;
}

// target follows the check box (or a non-zero spin box) now and whenever it changes.
void enableWith(QWidget* source, QWidget* target) {
    // A check box passes its state through as-is. A spin box enables target only while it is
    // non-zero, so an auto-away time of 0 greys out its text.
    if (auto* box = qobject_cast<QAbstractButton*>(source)) {
        QObject::connect(box, &QAbstractButton::toggled, target, &QWidget::setEnabled);
        target->setEnabled(box->isChecked());
    } else if (auto* spin = qobject_cast<QSpinBox*>(source)) {
        QObject::connect(spin, &QSpinBox::valueChanged, target,
                         [target](int value) { target->setEnabled(value != 0); });
        target->setEnabled(spin->value() != 0);
    }
}

// target is usable while the check box is off.
void enableWhenOff(QWidget* source, QWidget* target) {
    // Only connects the signal; the caller sets the starting state, as FormCreate does for the
    // password button.
    auto* box = qobject_cast<QAbstractButton*>(source);
    QObject::connect(box, &QAbstractButton::toggled, target,
                     [target](bool on) { target->setEnabled(!on); });
}

QFormLayout* formOf(QWidget* page) {
    auto* form = new QFormLayout(page);
    // Long rows put their field under the label instead of widening the page.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

} // namespace

// m_controls exists before the page builders run, because each builder adds its controls to it.
TfrmOptions::TfrmOptions(MXSession& session, TMXMainForm& form)
    : QDialog(&form), m_session(session), m_form(form),
      m_controls(session.language(), SettingsApply(session).choices()) {
    setObjectName(QStringLiteral("frmOptions"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(lng(18));

    m_pages = new QTabWidget;
    m_pages->addTab(generalPage(), lng(38));
    m_pages->addTab(programPage(), lng(116));
    m_pages->addTab(eventsPage(), lng(39));
    m_pages->addTab(privatePage(), lng(115));
    m_pages->addTab(shortcutsPage(), lng(40));
    // The names go by index, in the order the tabs were added: general, program, events, private,
    // shortcuts.
    m_pages->widget(0)->setObjectName(QStringLiteral("TabSheet1"));
    m_pages->widget(1)->setObjectName(QStringLiteral("TabSheet4"));
    m_pages->widget(2)->setObjectName(QStringLiteral("TabSheet2"));
    m_pages->widget(3)->setObjectName(QStringLiteral("TabSheet3"));
    m_pages->widget(4)->setObjectName(QStringLiteral("TabSheet5"));

    auto* ok = new QPushButton(lng(24));
    ok->setObjectName(QStringLiteral("przOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfrmOptions::przOKClick);
    auto* cancel = new QPushButton(lng(25));
    cancel->setObjectName(QStringLiteral("przCancel"));
    connect(cancel, &QPushButton::clicked, this, &TfrmOptions::przCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    // Runs last, once every control and member pointer that FormCreate uses has been set.
    FormCreate();
}

QString TfrmOptions::lng(int n) const {
    return m_session.language().LngToStr0(n, 0);
}

QWidget* TfrmOptions::generalPage() {
    auto* page = new QWidget;
    auto* form = formOf(page);
    form->addRow(new QLabel(lng(41)), m_controls.make({"Nick", "edcNick"}));

    // radioPair writes the two new buttons into m_male and m_female.
    QGroupBox* gender =
        radioPair({93, "RadioGroup1", 94, "RadioButton1", 95, "RadioButton2"}, m_male, m_female);

    auto* top = new QHBoxLayout;
    top->addWidget(colourGroup(), 1);
    top->addWidget(gender);
    form->addRow(top);
    form->addRow(lookGroup());
    return page;
}

QWidget* TfrmOptions::colourGroup() {
    auto* group = new QGroupBox(lng(42));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(group);
    // Both samples show the stored nick; showColour colours them, and the second one is bold.
    const QString nick = m_session.settings().Nick();
    m_sample = new QLabel(nick);
    m_sample->setObjectName(QStringLiteral("Memo1"));
    m_sampleBold = new QLabel(nick);
    m_sampleBold->setObjectName(QStringLiteral("Memo5"));
    QFont bold = m_sampleBold->font();
    bold.setBold(true);
    m_sampleBold->setFont(bold);
    grid->addWidget(m_sample, 0, 0, 1, 3);
    grid->addWidget(m_sampleBold, 1, 0, 1, 3);
    static const char* const letters[] = {"R:", "G:", "B:"};
    // Slider and edit pairs: i 0..2 gives TrackBar2..4 and Edit13..15, on grid rows 2..4 below the
    // samples.
    for (int i = 0; i < 3; ++i) {
        auto* bar = new QSlider(Qt::Horizontal);
        bar->setObjectName(QStringLiteral("TrackBar%1").arg(i + 2));
        bar->setRange(0, 255);
        // A whole number 0..255 or nothing: other text cannot be typed.
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 13));
        edit->setValidator(new ColourValidator(*bar, edit));
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        // Each slider move rewrites its edit and recolours both samples.
        connect(bar, &QSlider::valueChanged, this, [this, edit](int value) {
            edit->setText(QString::number(value));
            showColour();
        });
        // Only acceptable text reaches the slider, so an empty edit leaves it alone. setValue
        // emits only on a change, and that handler writes the same digits back.
        connect(edit, &QLineEdit::textEdited, bar, [bar, edit] {
            if (edit->hasAcceptableInput())
                bar->setValue(edit->text().toInt());
        });
        grid->addWidget(new QLabel(QLatin1String(letters[i])), i + 2, 0);
        grid->addWidget(bar, i + 2, 1);
        grid->addWidget(edit, i + 2, 2);
        m_colourBars[i] = bar;
        m_colourEdits[i] = edit;
    }
    return group;
}

QWidget* TfrmOptions::lookGroup() {
    auto* group = new QGroupBox(lng(117));
    group->setObjectName(QStringLiteral("GroupBox2"));
    auto* form = formOf(group);
    const auto sizeBar = [](const char* name) {
        auto* bar = new QSlider(Qt::Horizontal);
        bar->setObjectName(QLatin1String(name));
        // 100..160 in steps of ten, shown with " %"; a stored size outside this range is clamped
        // by the slider.
        bar->setRange(100, 160);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setTickInterval(10);
        return bar;
    };
    m_publicSize = sizeBar("TrackBar1");
    m_privSize = sizeBar("TrackBar5");
    form->addRow(new QLabel(lng(47)), withValue(m_publicSize, QStringLiteral(" %")));
    form->addRow(new QLabel(lng(17)), withValue(m_privSize, QStringLiteral(" %")));
    // The table rows follow the two size sliders in the same form.
    m_controls.addRows(*form, kLookRows);
    return group;
}

QWidget* TfrmOptions::programPage() {
    auto* page = new QWidget;
    QFormLayout* form = formOf(page);
    m_controls.addRows(*form, kProgramRows);
    // The server password lives in the keyring, not in the settings: changed at once, asked
    // for in a dialog of its own.
    auto* changePassword = new QPushButton(lng(604));
    changePassword->setObjectName(QStringLiteral("btnChangePassword"));
    // Usable as soon as server mode is chosen, before it is applied.
    enableWhenOff(m_controls.control(QStringLiteral("LAN")), changePassword);
    connect(changePassword, &QPushButton::clicked, this, &TfrmOptions::changePasswordClick);
    // Beside the last server setting, and the sealing of files beside the download folder's
    // option, so that the page still fits a small screen.
    shareRow(*form, m_controls.control(QStringLiteral("ServerTLS")), changePassword);
    shareRow(*form, m_controls.control(QStringLiteral("RememberLastDir")),
             m_controls.control(QStringLiteral("SealFiles")));
    // The own key's fingerprint, to read out to a partner; selectable, never editable.
    auto* fingerprint = new QLineEdit(m_session.keys().ownFingerprint());
    fingerprint->setObjectName(QStringLiteral("edFingerprint"));
    fingerprint->setReadOnly(true);
    form->addRow(new QLabel(lng(791)), fingerprint);
    return page;
}

QWidget* TfrmOptions::shortcutsPage() {
    auto* page = new QWidget;
    auto* form = formOf(page);
    for (int i = 0; i < 10; ++i) {
        // i = 0..9 gives the digits 1..9 and then 0, so Shortcut1..Shortcut9 and Shortcut0 land on
        // Edit1..Edit10.
        const QString digit = QString::number((i + 1) % 10);
        const QByteArray setting = "Shortcut" + digit.toLatin1();
        const QByteArray component = "Edit" + QByteArray::number(i + 1);
        form->addRow(new QLabel(m_session.language().LngToStr1(512, 0, digit)),
                     m_controls.make({setting.constData(), component.constData()}));
    }
    return page;
}

void TfrmOptions::FormCreate() {
    const Settings& settings = m_session.settings();
    // m_start is the base that draft copies before the controls write over it.
    m_start = SettingsCatalog::draftOf(settings);
    m_controls.fill(m_start);
    // The stored "no reason" placeholder reads in the interface's words; left so, it stays.
    for (const char* setting : {"StartAwayText", "AutoAwayText"}) {
        // The cast assumes these two settings are line edits in the table.
        auto* edit = qobject_cast<QLineEdit*>(m_controls.control(QLatin1String(setting)));
        if (edit->text() == StoredUnknownReason)
            edit->setText(lng(744));
    }
    // Called after the placeholder swap, so the swapped text counts as the starting value.
    m_controls.takeAsUntouched();
    // enableWhenOff reacts only to later toggles, so the password button's first state is set
    // here.
    findChild<QPushButton*>(QStringLiteral("btnChangePassword"))
        ->setEnabled(!qobject_cast<QAbstractButton*>(m_controls.control(QStringLiteral("LAN")))
                          ->isChecked());
    m_publicSize->setValue(settings.PublicSize());
    m_privSize->setValue(settings.PrivSize());
    m_colourBars[0]->setValue(settings.ColorR());
    m_colourBars[1]->setValue(settings.ColorG());
    m_colourBars[2]->setValue(settings.ColorB());
    // Written out because valueChanged fires only on a change: a stored 0 on a slider that starts
    // at 0 would otherwise leave its edit empty.
    for (int i = 0; i < 3; ++i)
        m_colourEdits[i]->setText(QString::number(m_colourBars[i]->value()));
    // For the same reason the samples are coloured here rather than through a slider signal.
    showColour();
    (settings.IsMale() ? m_male : m_female)->setChecked(true);
    (settings.AlwaysPlaySound() ? m_alwaysSound : m_minimizedSound)->setChecked(true);
    (settings.AlwaysPlayPrivSound() ? m_alwaysPrivSound : m_firstPrivSound)->setChecked(true);
    // Each stored address and file pair becomes a row of the personal sound list.
    for (const auto& [address, file] : std::as_const(m_start.privSounds))
        new QTreeWidgetItem(m_personal, {address, file});

    // Each enableWith call sets the current state and follows later changes.
    enableWith(m_controls.control(QStringLiteral("LogMessages")),
               m_controls.control(QStringLiteral("LogPrivMessages")));
    enableWith(m_controls.control(QStringLiteral("ShowTimeInChatWindow")),
               m_controls.control(QStringLiteral("TimeFormat")));
    enableWith(m_controls.control(QStringLiteral("AwayOnStart")),
               m_controls.control(QStringLiteral("StartAwayText")));
    enableWith(m_controls.control(QStringLiteral("AutoAwayTime")),
               m_controls.control(QStringLiteral("AutoAwayText")));

    auto* language = qobject_cast<QComboBox*>(m_controls.control(QStringLiteral("Language")));
    // The language whose default code page is compared in followLanguage.
    m_language = language->currentText();
    connect(language, &QComboBox::currentTextChanged, this, &TfrmOptions::followLanguage);

    // Attached after filling, so that filling lays nothing out.
    connect(m_publicSize, &QSlider::valueChanged, &m_form, &TMXMainForm::SizePublic);
    connect(m_privSize, &QSlider::valueChanged, &m_form, &TMXMainForm::SizePriv);
}

void TfrmOptions::changePasswordClick() {
    // Server mode chosen here but not applied yet: applying it switches the mode at once.
    if (m_session.LanMode() && !btnApplyClick())
        return;
    m_session.server().askNewPassword();
}

void TfrmOptions::showColour() {
    // Built from the three sliders, not from the edits, which can be empty while the user types.
    const QColor colour(m_colourBars[0]->value(), m_colourBars[1]->value(),
                        m_colourBars[2]->value());
    for (QLabel* sample : {m_sample, m_sampleBold}) {
        QPalette palette = sample->palette();
        palette.setColor(QPalette::WindowText, colour);
        sample->setPalette(palette);
    }
}

void TfrmOptions::followLanguage(const QString& language) {
    // The code page goes along while it is still the one the old language brings.
    auto* codePage = qobject_cast<QComboBox*>(m_controls.control(QStringLiteral("CodePage")));
    // Example: if the code page still shows the old language's default, it switches to the new
    // language's default; a code page the user picked stays as it is.
    if (codePage->currentText() == WireText::defaultFor(m_language))
        codePage->setCurrentText(WireText::defaultFor(language));
    m_language = language;
}

SettingsDraft TfrmOptions::draft() const {
    // collect writes the table controls over the copy; the hand-made controls are added below.
    SettingsDraft draft = m_start;
    m_controls.collect(draft);
    draft.values[QStringLiteral("ColorR")] = m_colourBars[0]->value();
    draft.values[QStringLiteral("ColorG")] = m_colourBars[1]->value();
    draft.values[QStringLiteral("ColorB")] = m_colourBars[2]->value();
    // Stored as the text Female or Male, not as a flag.
    draft.values[QStringLiteral("Gender")] =
        m_female->isChecked() ? QStringLiteral("Female") : QStringLiteral("Male");
    draft.values[QStringLiteral("AlwaysPlaySound")] = m_alwaysSound->isChecked();
    draft.values[QStringLiteral("AlwaysPlayPrivSound")] = m_alwaysPrivSound->isChecked();
    draft.values[QStringLiteral("Size")] = m_publicSize->value();
    draft.values[QStringLiteral("PrivSize")] = m_privSize->value();
    // The personal list replaces the stored one whole, in display order, so deleted rows are
    // dropped.
    draft.privSounds.clear();
    for (int i = 0; i < m_personal->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_personal->topLevelItem(i);
        draft.privSounds.append({item->text(0), item->text(1)});
    }
    return draft;
}

bool TfrmOptions::btnApplyClick() {
    const QString error = SettingsApply(m_session).apply(draft());
    // An empty error string means the settings were stored.
    if (error.isEmpty())
        return true;
    // Cleared so that przOKClick does not close the dialog.
    m_closeAfterOK = false;
    m_session.frontEnd().showError(error);
    return false;
}

void TfrmOptions::przOKClick() {
    // Set before applying because btnApplyClick clears it on failure; OK closes only when applying
    // succeeds.
    m_closeAfterOK = true;
    btnApplyClick();
    if (m_closeAfterOK)
        accept();
}

void TfrmOptions::przCancelClick() {
    reject();
}

void TfrmOptions::reject() {
    const Settings& settings = m_session.settings();
    // Each size is compared with the stored one, so a slider that was never moved causes no new
    // layout.
    if (settings.PublicSize() != m_publicSize->value())
        m_form.SizePublic(settings.PublicSize());
    // Its change handler lays the private windows out again.
    if (settings.PrivSize() != m_privSize->value())
        m_privSize->setValue(settings.PrivSize());
    QDialog::reject();
}

} // namespace mx
