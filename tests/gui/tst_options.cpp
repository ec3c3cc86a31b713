// The options dialog: every control filled from its setting and applied back, the live size
// previews and Cancel, the refused nick that keeps the dialog, the colour edits' validator, the
// enabling rules, the per-person sounds and the layout in every shipped language.
#include "SessionFixture.h"
#include "gui/GuiFrontEnd.h"
#include "gui/SettingsEffects.h"
#include "gui/SkinWidgets.h"
#include "gui/TMXMainForm.h"
#include "gui/TPriv.h"
#include "gui/TfrmOptions.h"
#include "keys/KeyExchange.h"
#include "private/PrivateMessages.h"
#include "server/ServerConnection.h"
#include "shell/SettingsCatalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace mx;
using namespace Qt::StringLiterals;

namespace {

// A running copy with its main window, skinned as at start-up.
struct Desktop {
    // The presets are written before start, so the session reads them as stored settings.
    explicit Desktop(const QList<std::pair<QString, QVariant>>& presets = {}) {
        for (const auto& [name, value] : presets)
            copy.preset(name, value);
        copy.start();
        // The main form is built only after the session has started.
        form = std::make_unique<TMXMainForm>(*copy.session, frontEnd);
        QString errors;
        // Errors from loading the skin are collected into the string and not checked.
        form->loadStartSkin(errors);
        new SettingsEffects(*copy.session, *form, frontEnd.sounds());
    }
    // Goes through the form's options-button handler and returns the dialog the form then holds.
    TfrmOptions* open() {
        form->imgOptionsClick();
        return form->optionsDialog();
    }
    template <typename T> T* control(const char* name) {
        T* widget = form->optionsDialog()->findChild<T*>(QLatin1String(name));
        // Every caller uses the control at once: a missing one ends the test here, plainly.
        if (!widget)
            qFatal("the options dialog has no control %s", name);
        return widget;
    }
    // Reads the INI file directly, so the checks see what was written to disk and not just the
    // value in memory.
    QVariant stored(const QString& name) const {
        return QSettings(copy.settingsFile, QSettings::IniFormat).value(name);
    }

    test::SessionFixture copy;
    GuiFrontEnd frontEnd;
    std::unique_ptr<TMXMainForm> form;
};

// Gives a comparable value for each control kind. Check and radio buttons give their checked
// state, and a combo box gives its current text. Any other widget gives an invalid QVariant.
QVariant shown(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->isChecked();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->value();
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return slider->value();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return {};
}

// The counterpart of shown. A combo box is set by looking up the text; a text not in the list
// gives index -1.
void edit(QWidget* widget, const QVariant& value) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setChecked(value.toBool());
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->setValue(value.toInt());
    else if (auto* slider = qobject_cast<QSlider*>(widget))
        slider->setValue(value.toInt());
    else if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(value.toString());
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setCurrentIndex(combo->findText(value.toString()));
}

} // namespace

class tst_Options : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fillAndApply_data();
    void fillAndApply();
    void onlyOneDialog();
    void cancelRestoresPreviews();
    void okKeepsPreviews();
    void refusedNickKeepsDialogAndEdits();
    void colourEditsTakeNumbersOnly();
    void untouchedSettingsStayAsStored();
    void slidersShowTheirValues();
    void downloadFolderHasABrowseButton();
    void enablingRules();
    void perPersonSounds();
    void codePageFollowsLanguage();
    void changePasswordAsksInServerModeOnly();
    void passwordDialogSitsOnTheAskingWindow();
    void fitsInEveryLanguage_data();
    void fitsInEveryLanguage();
};

void tst_Options::fillAndApply_data() {
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("setting");
    // The raw value written to the store before start.
    QTest::addColumn<QVariant>("preset");  // as stored
    QTest::addColumn<QVariant>("filled");  // what the control shows
    QTest::addColumn<QVariant>("typed");   // what the user makes of it
    QTest::addColumn<QVariant>("applied"); // the setting afterwards

    // The row name is the control's name. Rows that reuse a control add a suffix after a space,
    // which fillAndApply cuts off.
    const auto row = [](const char* component, const char* setting, QVariant preset,
                        QVariant filled, QVariant typed, QVariant applied) {
        QTest::newRow(component) << QString::fromLatin1(component) << QString::fromLatin1(setting)
                                 << preset << filled << typed << applied;
    };
    row("edcNick", "Nick", u"me"_s, u"me"_s, u"Zenon"_s, u"Zenon"_s);
    row("TrackBar2", "ColorR", 10, 10, 200, 200);
    row("TrackBar4", "ColorB", 255, 255, 0, 0);
    // For neither radio button does its preset show it as checked. Checking one stores its gender,
    // written with a capital.
    row("RadioButton2", "Gender", u"Male"_s, false, true, u"Female"_s);
    row("RadioButton1", "Gender", u"male"_s, false, true, u"Male"_s);
    row("TrackBar1", "Size", 120, 120, 160, 160);
    row("TrackBar5", "PrivSize", 100, 100, 130, 130);
    row("ComboBoxSkin", "Skin", u"default"_s, u"default"_s, u"compact"_s, u"compact"_s);
    row("ComboBox3", "Font_Public", u"DejaVu Sans"_s, u"DejaVu Sans"_s, u"DejaVu Serif"_s,
        u"DejaVu Serif"_s);
    row("CheckBox8", "ShowTopicAtStart", 1, true, false, false);
    row("CheckBox9", "ShowTimeInChatWindow", 0, false, true, true);
    row("Edit12", "TimeFormat", u"(hh:mm) "_s, u"(hh:mm) "_s, u"hh:mm:ss "_s, u"hh:mm:ss "_s);
    row("SpinEdit3", "PublicFontSize", 8, 8, 48, 48);
    row("SpinEdit4", "PrivFontSize", 30, 30, 9, 9);
    row("CheckBox1", "DontAskQuitQuestion", 0, false, true, true);
    row("CheckBox6", "LogMessages", 1, true, false, false);
    row("CheckBox7", "LogPrivMessages", 0, false, true, true);
    row("CheckBox11", "SaveWindowPos", 0, false, true, true);
    row("CheckBoxDesktopNotifications", "DesktopNotifications", 1, true, false, false);
    row("SpinEditPaneHistory", "PaneHistoryLines", 10000, 10000, 0, 0);
    row("SpinEdit1", "TimeoutTime", 30, 30, 3600, 3600);
    // A stored value beyond the spin box shows as its maximum 3600, and 3600 is what OK stores.
    row("SpinEdit1 clamps", "TimeoutTime", 8589936, 3600, 3600, 3600);
    row("ComboBox2", "Language", u"English"_s, u"English"_s, u"Romanian"_s, u"Romanian"_s);
    row("ComboBoxCodePage", "CodePage", u"windows-1252"_s, u"windows-1252"_s, u"utf-8"_s,
        u"utf-8"_s);
    // A code page beyond the list shows as itself and stays (the list can be typed into).
    row("ComboBoxCodePage beyond the list", "CodePage", u"koi8-r"_s, u"koi8-r"_s, u"koi8-r"_s,
        u"koi8-r"_s);
    row("ComboBox1", "IPAddress", u"10.0.0.1"_s, u"10.0.0.1"_s, u"10.0.0.1"_s, u"10.0.0.1"_s);
    row("CheckBox2", "AwayOnStart", 0, false, true, true);
    // The stored placeholder shows as words. What the user types replaces it.
    row("LabeledEdit1", "StartAwayText", u"<Unknown Reason>"_s, u"(no reason given)"_s, u"lunch"_s,
        u"lunch"_s);
    row("SpinEdit2", "AutoAwayTime", 5, 5, 9999999, 9999999);
    row("LabeledEdit2", "AutoAwayText", u"x"_s, u"x"_s, u"gone"_s, u"gone"_s);
    row("Edit11", "DefaultDir", u""_s, u""_s, u"/tmp/in"_s, u"/tmp/in"_s);
    row("CheckBox5", "RememberLastDir", 1, true, false, false);
    row("CheckBoxSealFiles", "SealFiles", 1, true, false, false);
    // Checking this radio leaves AlwaysPlaySound false, and the same goes for RadioButton4 and
    // AlwaysPlayPrivSound.
    row("RadioButton6", "AlwaysPlaySound", 1, false, true, false);
    row("CheckBox16", "UseSound_Public", 1, true, false, false);
    row("CheckBox26", "GreyIcon_Public", 0, false, true, true);
    row("CheckBox44", "ShowEvent_NickChange", 1, true, false, false);
    row("CheckBox24", "UseSound_NickChange", 0, false, true, true);
    row("CheckBox25", "UseSound_Priv", 1, true, false, false);
    row("CheckBox35", "GreyIcon_Priv", 1, true, false, false);
    row("RadioButton4", "AlwaysPlayPrivSound", 1, false, true, false);
    row("Edit1", "Shortcut1", u"one"_s, u"one"_s, u"first"_s, u"first"_s);
    // A 1400-character shortcut is stored whole.
    row("Edit10", "Shortcut0", u""_s, u""_s, QString(1400, u'z'), QString(1400, u'z'));
}

// Each control shows its stored setting; changed and confirmed with OK, the setting holds the
// new value in memory and in the store, and the dialog is gone.
void tst_Options::fillAndApply() {
    QFETCH(QString, component);
    QFETCH(QString, setting);
    QFETCH(QVariant, preset);
    QFETCH(QVariant, filled);
    QFETCH(QVariant, typed);
    QFETCH(QVariant, applied);
    // The presets are applied in order, so an AutoAwayText of "x" ends up in every row.
    Desktop desktop({{setting, preset}, {u"AutoAwayText"_s, u"x"_s}});
    TfrmOptions* dialog = desktop.open();
    // section cuts the row's suffix, turning "SpinEdit1 clamps" into "SpinEdit1".
    QWidget* widget =
        desktop.control<QWidget>(component.section(u' ', 0, 0).toLatin1().constData());
    QCOMPARE(shown(widget), filled);
    edit(widget, typed);
    QCOMPARE(shown(widget), typed);

    // The QPointer turns null once the dialog is deleted, which QTRY waits for after OK.
    QPointer<TfrmOptions> alive(dialog);
    desktop.control<QPushButton>("przOK")->click();
    // OK must not have raised an error through the test front end.
    QVERIFY(desktop.copy.frontEnd.errors.isEmpty());
    QTRY_VERIFY(!alive);
    // The catalog rule reads the setting back from memory. toText gives the stored text form,
    // which must match the file.
    const SettingRule& rule = *SettingsCatalog::find(setting);
    QCOMPARE(rule.read(*desktop.copy.settings), applied);
    QCOMPARE(desktop.stored(setting).toString(), SettingsCatalog::toText(rule, applied));
}

// The options button, the tray's item and the user list's item open one dialog between them.
void tst_Options::onlyOneDialog() {
    Desktop desktop;
    // Emits the skin button's clicked signal, the same path a user's click takes.
    Q_EMIT desktop.form->skinButton(btnOptions).clicked();
    TfrmOptions* first = desktop.form->optionsDialog();
    QVERIFY(first && first->isVisible());
    Q_EMIT desktop.frontEnd.optionsRequested();
    QCOMPARE(desktop.open(), first);
    // Two requests leave exactly one options dialog under the form.
    QCOMPARE(desktop.form->findChildren<TfrmOptions*>().size(), 1);
    first->przCancelClick();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    // Once the first dialog is gone, a new one can be opened.
    QVERIFY(desktop.open() != nullptr);
}

// The size bars lay the windows out at once; Cancel puts both back and stores nothing.
void tst_Options::cancelRestoresPreviews() {
    Desktop desktop({{u"Size"_s, 120}});
    const int key = desktop.copy.session->privateMessages().registry().FindOrCreatePriv(
        u"Ann"_s, u"10.0.0.2"_s);
    // The private window exists once the conversation has been created, so its size can be
    // compared.
    TPriv* priv = desktop.form->privateWindowAt(key); // made when first needed
    QVERIFY(priv);
    const QSize mainBefore = desktop.form->size();
    const QSize privBefore = priv->size();

    desktop.open();
    desktop.control<QSlider>("TrackBar1")->setValue(160);
    desktop.control<QSlider>("TrackBar5")->setValue(150);
    // The size bars resize the windows while the dialog is still open, before OK.
    QVERIFY(desktop.form->width() > mainBefore.width());
    QVERIFY(priv->width() > privBefore.width());

    desktop.control<QPushButton>("przCancel")->click();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    QCOMPARE(desktop.form->size(), mainBefore);
    QCOMPARE(priv->size(), privBefore);
    // Neither the setting in memory nor the stored value moved from 120.
    QCOMPARE(desktop.copy.settings->PublicSize(), 120);
    QCOMPARE(desktop.stored(u"Size"_s).toInt(), 120);
}

void tst_Options::okKeepsPreviews() {
    Desktop desktop;
    desktop.open();
    desktop.control<QSlider>("TrackBar1")->setValue(140);
    // The size reached by the preview is what OK must keep.
    const QSize previewed = desktop.form->size();
    desktop.control<QPushButton>("przOK")->click();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    QCOMPARE(desktop.form->size(), previewed);
    QCOMPARE(desktop.stored(u"Size"_s).toInt(), 140);
}

// A refused nick shows its reason; the dialog stays with every edit and nothing is stored. Put
// right, the same edits go through.
void tst_Options::refusedNickKeepsDialogAndEdits() {
    Desktop desktop;
    TfrmOptions* dialog = desktop.open();
    // A nick of spaces only is refused.
    desktop.control<QLineEdit>("edcNick")->setText(u"   "_s);
    desktop.control<QCheckBox>("CheckBox1")->setChecked(true);
    desktop.control<QSlider>("TrackBar2")->setValue(77);
    desktop.control<QLineEdit>("Edit5")->setText(u"brb"_s);
    desktop.control<QPushButton>("przOK")->click();
    // Lets the OK click's handling finish before the checks.
    QApplication::processEvents();

    // Exactly one error, the language table's text for entry 79.
    QCOMPARE(desktop.copy.frontEnd.errors,
             QStringList{desktop.copy.session->language().LngToStr0(79, 0)});
    QCOMPARE(desktop.form->optionsDialog(), dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(desktop.control<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(desktop.control<QSlider>("TrackBar2")->value(), 77);
    QCOMPARE(desktop.control<QLineEdit>("Edit5")->text(), u"brb"_s);
    QVERIFY(!desktop.copy.settings->DontAskQuitQuestion());
    // toInt on a missing key is also 0, so this holds whether nothing or zero was stored.
    QCOMPARE(desktop.stored(u"ColorR"_s).toInt(), 0);
    // The test expects Edit5 to be shortcut index 4, still empty after the refused OK.
    QCOMPARE(desktop.copy.settings->ShortcutTexts().at(4), QString());

    desktop.control<QLineEdit>("edcNick")->setText(u"Zenon"_s);
    desktop.control<QPushButton>("przOK")->click();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    QCOMPARE(desktop.copy.settings->Nick(), u"Zenon"_s);
    QVERIFY(desktop.copy.settings->DontAskQuitQuestion());
    QCOMPARE(desktop.copy.settings->ColorR(), 77);
    QCOMPARE(desktop.copy.settings->ShortcutTexts().at(4), u"brb"_s);
}

// The edits beside the colour bars take whole numbers 0..255 only and move their bar.
void tst_Options::colourEditsTakeNumbersOnly() {
    Desktop desktop;
    desktop.open();
    QLineEdit* red = desktop.control<QLineEdit>("Edit13");
    QSlider* bar = desktop.control<QSlider>("TrackBar2");
    red->clear();
    // The validator refuses letters, the minus sign and the full stop, so the edit stays empty and
    // the bar stays at 0.
    QTest::keyClicks(red, u"a-x."_s);
    QCOMPARE(red->text(), QString());
    QCOMPARE(bar->value(), 0);
    QTest::keyClicks(red, u"25"_s);
    QCOMPARE(bar->value(), 25);
    // "256" is refused as a whole, so the text stays "25" and the bar does not move.
    QTest::keyClicks(red, u"6"_s); // 256 is not taken
    QCOMPARE(bar->value(), 25);
    QCOMPARE(red->text(), u"25"_s);
    red->clear();
    QTest::keyClicks(red, u"999"_s); // nor 999, which could not become a colour number
    // The third 9 is refused, so the text stops at "99" and the bar follows.
    QCOMPARE(red->text(), u"99"_s);
    QCOMPARE(bar->value(), 99);
    // Left empty, the edit shows its bar's value again.
    red->clear();
    // The focus-out event is sent directly, so no real focus change is needed.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(red, &leave);
    QCOMPARE(red->text(), u"99"_s);
    bar->setValue(128);
    QCOMPARE(red->text(), u"128"_s);
    // With the bar at 128 and the other colours unchanged, the preview label shows (128, 0, 0).
    QCOMPARE(desktop.control<QLabel>("Memo1")->palette().color(QPalette::WindowText),
             QColor(128, 0, 0));
}

// OK without touching them keeps a font that is not installed here (the box shows the one used
// in its place) and the stored "no reason" placeholder (shown in words).
void tst_Options::untouchedSettingsStayAsStored() {
    Desktop desktop(
        {{u"Font_Public"_s, u"MS Sans Serif"_s}, {u"AutoAwayText"_s, u"<Unknown Reason>"_s}});
    desktop.open();
    auto* font = desktop.control<QComboBox>("ComboBox3");
    // QFontInfo gives the family actually used in place of the font that is not installed, and the
    // box shows that family.
    QCOMPARE(font->currentText(), QFontInfo(QFont(u"MS Sans Serif"_s)).family());
    QCOMPARE(desktop.control<QLineEdit>("LabeledEdit2")->text(),
             desktop.copy.session->language().LngToStr0(744, 0));
    desktop.control<QPushButton>("przOK")->click();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    // OK without edits writes the original font name and placeholder back unchanged.
    QCOMPARE(desktop.stored(u"Font_Public"_s).toString(), u"MS Sans Serif"_s);
    QCOMPARE(desktop.stored(u"AutoAwayText"_s).toString(), u"<Unknown Reason>"_s);
}

void tst_Options::slidersShowTheirValues() {
    Desktop desktop({{u"Size"_s, 120}});
    desktop.open();
    auto* value = desktop.control<QLabel>("TrackBar1Value");
    // The label beside the bar shows its value followed by " %".
    QCOMPARE(value->text(), u"120 %"_s);
    desktop.control<QSlider>("TrackBar1")->setValue(135);
    QCOMPARE(value->text(), u"135 %"_s);
    desktop.control<QPushButton>("przCancel")->click();
}

// The download folder is chosen in a folder dialog that opens over the options dialog.
void tst_Options::downloadFolderHasABrowseButton() {
    Desktop desktop;
    TfrmOptions* options = desktop.open();
    auto* browse = desktop.control<QPushButton>("btnBrowseEdit11");
    QCOMPARE(browse->text(), desktop.copy.session->language().LngToStr0(736, 0));
    browse->click();
    // The folder dialog is a child of the options dialog and carries the stays-on-top flag.
    auto* dialog = options->findChild<QFileDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Emitting fileSelected stands for picking a folder. The edit shows the path with the
    // platform's separators.
    Q_EMIT dialog->fileSelected(u"/srv/in"_s);
    QCOMPARE(desktop.control<QLineEdit>("Edit11")->text(), QDir::toNativeSeparators(u"/srv/in"_s));
    dialog->reject();
    desktop.control<QPushButton>("przCancel")->click();
}

void tst_Options::enablingRules() {
    // Each preset is off or 0, so every dependent control starts disabled.
    Desktop desktop({{u"LogMessages"_s, 0}, {u"AutoAwayTime"_s, 0}, {u"UseSound_Join"_s, 0}});
    desktop.open();
    // follows checks that the target starts disabled, is enabled once the source is set on, and is
    // disabled again when it is set off.
    const auto follows = [&](const char* source, const char* target, const QVariant& on,
                             const QVariant& off) {
        QWidget* from = desktop.control<QWidget>(source);
        QWidget* to = desktop.control<QWidget>(target);
        QVERIFY2(!to->isEnabled(), target);
        edit(from, on);
        QVERIFY2(to->isEnabled(), target);
        edit(from, off);
        QVERIFY2(!to->isEnabled(), target);
    };
    follows("CheckBox6", "CheckBox7", true, false);
    follows("CheckBox9", "Edit12", true, false);
    follows("CheckBox2", "LabeledEdit1", true, false);
    // An auto-away time of 10 enables its text and 0 disables it.
    follows("SpinEdit2", "LabeledEdit2", 10, 0);
    follows("CheckBox17", "Edit17", true, false);
    follows("CheckBox17", "Button2", true, false);
    // Even with UseSound_Join preset to 0, Edit16 is enabled.
    QVERIFY(desktop.control<QWidget>("Edit16")->isEnabled());
}

// Add asks for an address (taken as typed) and a file; Change replaces the file; Remove drops
// the row; OK stores the list as it stands.
void tst_Options::perPersonSounds() {
    // A key under Sounds/ names the person, and its value is that person's sound file.
    Desktop desktop({{u"Sounds/10.0.0.9"_s, u"/old.wav"_s}});
    TfrmOptions* dialog = desktop.open();
    QTreeWidget* list = desktop.control<QTreeWidget>("ListView1");
    QCOMPARE(list->topLevelItemCount(), 1);
    // MX_SOURCE_DATA_DIR is a compile-time define that points at the source tree's data folder.
    const QString wav = QStringLiteral(MX_SOURCE_DATA_DIR) + u"/sounds/join.wav"_s;

    desktop.control<QPushButton>("przDodaj")->click();
    // Add first asks for the address in an input dialog under the options dialog. Text that is no
    // address is taken as typed.
    auto* ask = dialog->findChild<QInputDialog*>();
    QVERIFY(ask);
    ask->setTextValue(u"not an address"_s);
    ask->accept();
    auto* files = dialog->findChild<QFileDialog*>();
    QVERIFY(files);
    files->selectFile(wav);
    QMetaObject::invokeMethod(files, "accept");
    // QTRY waits for the new row after the file dialog has been accepted.
    QTRY_COMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(0), u"not an address"_s);
    QCOMPARE(list->topLevelItem(1)->text(1), QDir::toNativeSeparators(wav));

    // Selects the preset row, which Remove then drops.
    list->setCurrentItem(list->topLevelItem(0));
    desktop.control<QPushButton>("przUsun")->click();
    QCOMPARE(list->topLevelItemCount(), 1);
    desktop.control<QPushButton>("przOK")->click();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    QCOMPARE(desktop.copy.settings->PrivSounds().RowCount(), 1);
    QCOMPARE(desktop.stored(u"Sounds/not an address"_s).toString(), QDir::toNativeSeparators(wav));
    // The removed person's key is gone from the store.
    QVERIFY(!desktop.stored(u"Sounds/10.0.0.9"_s).isValid());
}

// Choosing Polski brings its code page along unless another one was picked.
void tst_Options::codePageFollowsLanguage() {
    Desktop desktop;
    desktop.open();
    QComboBox* language = desktop.control<QComboBox>("ComboBox2");
    QComboBox* page = desktop.control<QComboBox>("ComboBoxCodePage");
    QCOMPARE(page->currentText(), u"windows-1252"_s);
    language->setCurrentText(u"Polski"_s);
    // Choosing Polski brings windows-1250.
    QCOMPARE(page->currentText(), u"windows-1250"_s);
    page->setCurrentText(u"utf-8"_s);
    language->setCurrentText(u"English"_s);
    // Once the user has picked a code page, changing the language leaves it alone.
    QCOMPARE(page->currentText(), u"utf-8"_s);
}

// The button asks for the new server password at once; in LAN mode there is none to change.
void tst_Options::changePasswordAsksInServerModeOnly() {
    // Runs once in LAN mode and once in server mode, each with a fresh desktop.
    for (const int lan : {1, 0}) {
        Desktop desktop({{u"LAN"_s, lan}});
        // The test front end gives this answer to password prompts.
        desktop.copy.frontEnd.password = u"n3w"_s;
        desktop.open();
        auto* button = desktop.control<QPushButton>("btnChangePassword");
        QCOMPARE(button->text(), desktop.copy.session->language().LngToStr0(604, 0));
        QCOMPARE(button->isEnabled(), lan == 0);
        // The own key's fingerprint beside it, to be read out, never edited.
        auto* fingerprint = desktop.control<QLineEdit>("edFingerprint");
        QCOMPARE(fingerprint->text(), desktop.copy.session->keys().ownFingerprint());
        QVERIFY(fingerprint->isReadOnly() && !fingerprint->text().isEmpty());
        if (lan) {
            // Usable as soon as server mode is chosen, before OK.
            desktop.control<QCheckBox>("CheckBoxLAN")->setChecked(false);
            QVERIFY(button->isEnabled());
            continue;
        }
        const int before = desktop.copy.frontEnd.passwordPrompts.size();
        button->click();
        QCOMPARE(desktop.copy.frontEnd.passwordPrompts.size(), before + 1);
        QVERIFY(desktop.copy.frontEnd.passwordPrompts.last().startsWith(u"New password"_s));
        // The new password reaches the server connection straight away, without OK.
        QVERIFY(desktop.copy.session->server().password() == u"n3w"_s);
    }
}

// The desktop's password question opens above the window that asked (the options dialog stays
// on top), and closing that window under it counts as cancelled, so nobody waits for ever.
void tst_Options::passwordDialogSitsOnTheAskingWindow() {
    Desktop desktop;
    TfrmOptions* options = desktop.open();
    // Making the options dialog the active window makes it the window that asks.
    options->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(options));
    QList<std::optional<QString>> answers;
    desktop.frontEnd.askPassword(u"Password?"_s,
                                 [&answers](std::optional<QString> p) { answers.append(p); });
    auto* dialog = options->findChild<QInputDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->labelText(), u"Password?"_s);
    QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
    QVERIFY(answers.isEmpty());

    // Closing the dialog under the question must call back exactly once, with no answer.
    options->close();
    QTRY_VERIFY(!desktop.form->optionsDialog());
    QCOMPARE(answers, QList<std::optional<QString>>{std::nullopt});
}

void tst_Options::fitsInEveryLanguage_data() {
    QTest::addColumn<QString>("language");
    for (const char* name : {"English", "Polski", "Romanian"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Laid out by its layouts, every page shows each caption whole and the dialog fits a
// 1024 x 768 screen.
void tst_Options::fitsInEveryLanguage() {
    QFETCH(QString, language);
    Desktop desktop({{u"Language"_s, language}});
    TfrmOptions* dialog = desktop.open();
    QCOMPARE(dialog->windowTitle(), desktop.copy.session->language().LngToStr0(18, 0));
    // The size hint has to fit within 1024 by 740.
    const QSize size = dialog->sizeHint();
    QVERIFY2(size.width() <= 1024 && size.height() <= 740,
             qPrintable(u"%1 x %2"_s.arg(size.width()).arg(size.height())));
    for (int page = 0; page < dialog->pages().count(); ++page) {
        dialog->pages().setCurrentIndex(page);
        // Each page is laid out at the size hint before its captions are measured.
        dialog->resize(size);
        QApplication::processEvents();
        // A button narrower than its minimum size hint would cut its caption. The failing caption
        // is printed.
        for (QAbstractButton* button :
             dialog->pages().widget(page)->findChildren<QAbstractButton*>())
            QVERIFY2(button->width() >= button->minimumSizeHint().width(),
                     qPrintable(button->text()));
        for (QLabel* label : dialog->pages().widget(page)->findChildren<QLabel*>())
            QVERIFY2(label->width() >= label->minimumSizeHint().width() &&
                         label->height() >= label->minimumSizeHint().height(),
                     qPrintable(label->text()));
    }
}

QTEST_MAIN(tst_Options)
#include "tst_options.moc"
