// The two sound pages of the options dialog: a row per event, and the private message's row with
// the per-person sound list.
#include "OwnedBoxes.h"
#include "TfrmOptions.h"
#include "common/ProductName.h"
#include "shell/MXSession.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mx {
namespace {} // namespace

// The buttons are handed back through first and second, which is how the dialog's radio members
// get set. Because they share a parent, only one of the two can be checked.
QGroupBox* TfrmOptions::radioPair(const RadioPair& pair, QRadioButton*& first,
                                  QRadioButton*& second) {
    auto* group = new QGroupBox(lng(pair.title));
    group->setObjectName(QLatin1String(pair.group));
    auto* line = new QVBoxLayout(group);
    for (auto [button, text, name] : {std::tuple{&first, pair.firstText, pair.firstName},
                                      std::tuple{&second, pair.secondText, pair.secondName}}) {
        *button = new QRadioButton(lng(text));
        (*button)->setObjectName(QLatin1String(name));
        line->addWidget(*button);
    }
    return group;
}

QWidget* TfrmOptions::eventsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // m_alwaysSound and m_minimizedSound are created here and checked in FormCreate.
    layout->addWidget(radioPair({44, "RadioGroup3", 76, "RadioButton5", 46, "RadioButton6"},
                                m_alwaysSound, m_minimizedSound));

    auto* grid = new QGridLayout;
    // The path column takes any spare width.
    grid->setColumnStretch(2, 1);
    auto* publicLabel = new QLabel(lng(128));
    publicLabel->setObjectName(QStringLiteral("Label8"));
    addEventRow(*grid, 0, TSoundEvent::Public, publicLabel);
    // Each event from Join to NickChange goes on the grid row equal to its numeric value, with its
    // show box named CheckBox plus 36 and language text 128 plus that value.
    for (int i = int(TSoundEvent::Join); i <= int(TSoundEvent::NickChange); ++i) {
        const QByteArray setting =
            "ShowEvent_" + Settings::soundEventName(TSoundEvent(i)).toLatin1();
        const QByteArray component = "CheckBox" + QByteArray::number(36 + i);
        addEventRow(*grid, i, TSoundEvent(i),
                    m_controls.make({setting.constData(), component.constData(), 128 + i}));
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

void TfrmOptions::addEventRow(QGridLayout& grid, int row, TSoundEvent event, QWidget* first) {
    // Object names follow from the event's number: a value of 3 gives CheckBox19, Edit19,
    // CheckBox29 and Button4.
    const int i = int(event);
    const QByteArray name = Settings::soundEventName(event).toLatin1();
    const QByteArray use = "UseSound_" + name;
    const QByteArray useBox = "CheckBox" + QByteArray::number(16 + i);
    const QByteArray path = "SoundPath_" + name;
    const QByteArray pathEdit = "Edit" + QByteArray::number(16 + i);
    const QByteArray grey = "GreyIcon_" + name;
    const QByteArray greyBox = "CheckBox" + QByteArray::number(26 + i);

    auto* useSound =
        qobject_cast<QCheckBox*>(m_controls.make({use.constData(), useBox.constData(), 126}));
    auto* edit =
        qobject_cast<QLineEdit*>(m_controls.make({path.constData(), pathEdit.constData()}));
    // Read-only, so paths change only through the browse dialog.
    edit->setReadOnly(true);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 16);
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("Button%1").arg(i + 1));
    connect(browse, &QToolButton::clicked, this, [this, edit] { browseSound(edit); });
    // The path and its button follow the use-sound box, which starts unticked.
    edit->setEnabled(false);
    browse->setEnabled(false);
    connect(useSound, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    connect(useSound, &QCheckBox::toggled, browse, &QWidget::setEnabled);

    grid.addWidget(first, row, 0);
    grid.addWidget(useSound, row, 1);
    grid.addWidget(edit, row, 2);
    grid.addWidget(browse, row, 3);
    grid.addWidget(m_controls.make({grey.constData(), greyBox.constData(), 127}), row, 4);
}

QWidget* TfrmOptions::privatePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    auto* label = new QLabel(lng(137));
    label->setObjectName(QStringLiteral("Label9"));
    addEventRow(*grid, 0, TSoundEvent::Priv, label);
    layout->addLayout(grid);

    layout->addWidget(radioPair({75, "RadioGroup2", 76, "RadioButton3", 77, "RadioButton4"},
                                m_alwaysPrivSound, m_firstPrivSound));

    auto* personal = new QGroupBox(lng(78));
    personal->setObjectName(QStringLiteral("GroupBox4"));
    auto* personalLayout = new QVBoxLayout(personal);
    m_personal = new QTreeWidget;
    m_personal->setObjectName(QStringLiteral("ListView1"));
    m_personal->setRootIsDecorated(false);
    m_personal->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_personal->setHeaderLabels({lng(513), lng(514)});
    // The address column starts 95 pixels wide.
    m_personal->header()->resizeSection(0, 95);
    personalLayout->addWidget(m_personal);
    auto* buttons = new QHBoxLayout;
    // Makes a button with a language text and an object name, wires it to the given member, and
    // adds it to the button row.
    const auto button = [this, buttons](int text, const char* name, void (TfrmOptions::*click)()) {
        auto* b = new QPushButton(lng(text));
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, click);
        buttons->addWidget(b);
    };
    button(28, "przDodaj", &TfrmOptions::przDodajClick);
    button(29, "przUsun", &TfrmOptions::przUsunClick);
    button(30, "przZmien", &TfrmOptions::przZmienClick);
    buttons->addStretch(1);
    personalLayout->addLayout(buttons);
    layout->addWidget(personal, 1);
    return page;
}

void TfrmOptions::chooseWav(const QString& preset, std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    // Deleted when closed; the answer arrives through fileSelected, with the platform's own
    // separators.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    stayAboveOwner(*dialog, this);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(
        {lng(510) + QStringLiteral(" (*.wav)"), lng(511) + QStringLiteral(" (*)")});
    const QFileInfo start(preset);
    dialog->setDirectory(start.absolutePath());
    // A pattern such as *.wav only sets the start folder; a real file name is also preselected.
    if (!start.fileName().contains(u'*'))
        dialog->selectFile(start.fileName());
    connect(dialog, &QFileDialog::fileSelected, this,
            [chosen](const QString& file) { chosen(QDir::toNativeSeparators(file)); });
    dialog->open();
}

void TfrmOptions::browseSound(QLineEdit* path) {
    // The chosen file replaces the edit's text; cancelling leaves the text unchanged.
    chooseWav(path->text(), [path](const QString& file) { path->setText(file); });
}

void TfrmOptions::przDodajClick() {
    // The address as typed, unchecked: the list matches it against the sender's address.
    auto* ask = new QInputDialog(this);
    ask->setObjectName(QStringLiteral("InputIP"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    stayAboveOwner(*ask, this);
    speakLanguage(*ask, m_session.language());
    ask->setWindowTitle(ProductName());
    ask->setLabelText(lng(86));
    // A file question follows the address, and only a chosen file adds the row; cancelling either
    // question adds nothing.
    connect(ask, &QInputDialog::textValueSelected, this, [this](const QString& address) {
        chooseWav(m_session.settings().ProgramDir() + QStringLiteral("/sounds/*.wav"),
                  [this, address](const QString& file) {
                      new QTreeWidgetItem(m_personal, {address, file});
                  });
    });
    ask->open();
}

void TfrmOptions::przUsunClick() {
    // Deleting an item removes its row from the tree; with no current item this deletes null,
    // which does nothing.
    delete m_personal->currentItem();
}

void TfrmOptions::przZmienClick() {
    QTreeWidgetItem* item = m_personal->currentItem();
    if (!item)
        return;
    // The dialog starts in the program's sounds folder, not at the row's current file.
    chooseWav(m_session.settings().ProgramDir() + QStringLiteral("/sounds/*.wav"),
              [this, item](const QString& file) {
                  // The row may have gone while the file dialog was open.
                  for (int i = 0; i < m_personal->topLevelItemCount(); ++i)
                      if (m_personal->topLevelItem(i) == item)
                          item->setText(1, file);
              });
}

} // namespace mx
