// Boxes belong to the window that asked: an error or a question raised from a dialog that stays
// on top (or from a modal one) opens over that dialog, stays on top with it and takes the
// click, and the dialog answers again afterwards. Their buttons speak the interface's language.
#include "DesktopCopy.h"
#include "gui/TfrmOptions.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace mx;
using namespace mx::test;
using namespace Qt::StringLiterals;

class tst_DialogStacking : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The refused nick's error over the options dialog, which stays on top of the main window.
    void errorFromAnAlwaysOnTopDialog() {
        DesktopCopy copy(false);
        QVERIFY(copy.showActive());
        copy.form->imgOptionsClick();
        TfrmOptions* options = copy.form->optionsDialog();
        QVERIFY(options->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        options->activateWindow(); // as the user's click does
        QTRY_COMPARE(QApplication::activeWindow(), options);
        options->findChild<QLineEdit*>(u"edcNick"_s)->clear();
        options->findChild<QPushButton*>(u"przOK"_s)->click();

        auto* box = options->findChild<QMessageBox*>();
        QVERIFY(box && box->isVisible());
        QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(QApplication::activeModalWidget(), box);
        QCOMPARE(box->text(), copy.session->language().LngToStr0(79, 0));
        QCOMPARE(box->button(QMessageBox::Ok)->text(), copy.session->language().LngToStr0(24, 0));
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!options->findChild<QMessageBox*>());

        // The dialog takes input again: Cancel closes it.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(options->isVisible() && options->isEnabled());
        options->findChild<QPushButton*>(u"przCancel"_s)->click();
        QTRY_VERIFY(!copy.form->optionsDialog());
    }

    // A question raised while a modal dialog (the password box over the options dialog) is in
    // front opens over that one; answered, the modal dialog is in front again.
    void questionFromAModalDialog() {
        DesktopCopy copy(false);
        QVERIFY(copy.showActive());
        copy.form->imgOptionsClick();
        TfrmOptions* options = copy.form->optionsDialog();
        options->activateWindow(); // as the user's click does
        QTRY_COMPARE(QApplication::activeWindow(), options);
        copy.frontEnd.askPassword(u"Password?"_s, [](std::optional<QString>) {});
        auto* password = options->findChild<QInputDialog*>();
        QVERIFY(password && password->isVisible());
        QVERIFY(password->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(QApplication::activeModalWidget(), password);

        std::optional<bool> answer;
        copy.frontEnd.ask(Question{u"MurMurax"_s, u"Go on?"_s},
                          [&answer](bool yes) { answer = yes; });
        auto* box = password->findChild<QMessageBox*>();
        QVERIFY(box && box->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), box);
        box->button(QMessageBox::Yes)->click();
        QCOMPARE(answer, std::optional<bool>(true));
        QTRY_VERIFY(!password->findChild<QMessageBox*>());
        QCOMPARE(QApplication::activeModalWidget(), password);
        password->reject();
    }

    // With nothing of the program in front, a box goes over the main window as before.
    void errorWithNoWindowInFront() {
        DesktopCopy copy(false);
        copy.frontEnd.showError(u"Something"_s);
        auto* box = copy.form->findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box->button(QMessageBox::Ok)->click();
    }

    // Yes and No in the chosen language, not Qt's English.
    void buttonsSpeakTheLanguage_data() {
        QTest::addColumn<QString>("language");
        for (const char* name : {"English", "Polski", "Romanian"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void buttonsSpeakTheLanguage() {
        QFETCH(QString, language);
        DesktopCopy copy(DesktopCopy::Options{false, language});
        const LanguageTable& lng = copy.session->language();
        copy.frontEnd.ask(Question{u"MurMurax"_s, u"?"_s}, [](bool) {});
        auto* box = copy.form->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->button(QMessageBox::Yes)->text(), lng.LngToStr0(211, 0));
        QCOMPARE(box->button(QMessageBox::No)->text(), lng.LngToStr0(212, 0));
        if (language == u"Polski")
            QCOMPARE(lng.LngToStr0(211, 0), u"Tak"_s);
        box->button(QMessageBox::No)->click();
    }
};

QTEST_MAIN(tst_DialogStacking)
#include "tst_dialogstacking.moc"
