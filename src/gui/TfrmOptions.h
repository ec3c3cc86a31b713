#pragma once

#include "OptionControls.h"
#include "shell/Settings.h"

#include <QDialog>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTreeWidget;

namespace mx {

class MXSession;
class TMXMainForm;

// The options dialog: five pages over the settings a user may change. Nothing is stored while
// the user edits; only the two window sizes show at once. OK stores everything and closes,
// unless the nick is refused, which keeps the dialog with every edit. Cancel (also Esc and the
// window's close button) puts the window sizes back.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    TfrmOptions(MXSession& session, TMXMainForm& form);

    void przOKClick();
    void przCancelClick();
    // Stores the dialog's values; false, with the reason shown, when the nick was refused.
    bool btnApplyClick();

    QTabWidget& pages() { return *m_pages; }
    // The draft the controls hold now.
    SettingsDraft draft() const;

protected:
    void reject() override;

private:
    // A titled group of two radio buttons: language texts and control names.
    struct RadioPair {
        int title;
        const char* group;
        int firstText;
        const char* firstName;
        int secondText;
        const char* secondName;
    };
    QGroupBox* radioPair(const RadioPair& pair, QRadioButton*& first, QRadioButton*& second);
    QWidget* generalPage();
    QWidget* colourGroup();
    QWidget* lookGroup();
    QWidget* programPage();
    QWidget* eventsPage();
    QWidget* privatePage();
    QWidget* shortcutsPage();
    // One event's row of check boxes, path and browse button in the grid of its page.
    void addEventRow(QGridLayout& grid, int row, TSoundEvent event, QWidget* first);
    void FormCreate();
    void showColour();
    // Asks for a new server password; server mode chosen but not yet running is applied first.
    void changePasswordClick();
    void followLanguage(const QString& language);
    void browseSound(QLineEdit* path);
    void przDodajClick();
    void przUsunClick();
    void przZmienClick();
    // Asks for a wav file without a nested event loop; chosen gets the file name.
    void chooseWav(const QString& preset, std::function<void(const QString&)> chosen);
    QString lng(int n) const;

    MXSession& m_session;
    TMXMainForm& m_form;
    OptionControls m_controls;
    SettingsDraft m_start;
    QTabWidget* m_pages = nullptr;
    std::array<QSlider*, 3> m_colourBars{};
    std::array<QLineEdit*, 3> m_colourEdits{};
    QLabel* m_sample = nullptr;
    QLabel* m_sampleBold = nullptr;
    QSlider* m_publicSize = nullptr;
    QSlider* m_privSize = nullptr;
    QRadioButton* m_male = nullptr;
    QRadioButton* m_female = nullptr;
    QRadioButton* m_alwaysSound = nullptr;
    QRadioButton* m_minimizedSound = nullptr;
    QRadioButton* m_alwaysPrivSound = nullptr;
    QRadioButton* m_firstPrivSound = nullptr;
    QTreeWidget* m_personal = nullptr;
    QString m_language;
    bool m_closeAfterOK = false;
};

} // namespace mx
