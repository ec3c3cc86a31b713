// Pictures of every page of the options dialog in every shipped language:
// mx-options-shots OUT_DIR writes OUT_DIR/options-<language>-<page>.png. The copy runs on the
// in-memory LAN, so nothing leaves the process; the dialog is drawn off screen.
#include "SessionFixture.h"
#include "gui/GuiFrontEnd.h"
#include "gui/TMXMainForm.h"
#include "gui/TfrmOptions.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <cstdio>

using namespace mx;

int main(int argc, char** argv) {
    // The offscreen platform must be set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mx-options-shots OUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QString lngs = QStringLiteral(MX_SOURCE_DATA_DIR) + QStringLiteral("/lngs");
    // Each *.lng file is one language, named after the file without its ".lng" ending.
    for (const QString& file : QDir(lngs).entryList({QStringLiteral("*.lng")}, QDir::Files)) {
        const QString language = file.chopped(4);
        // A new core copy for each language, so no settings carry over. The presets must come
        // before start().
        test::SessionFixture copy(QStringLiteral("Ania"));
        copy.preset(QStringLiteral("Language"), language);
        copy.preset(QStringLiteral("ColorR"), 200);
        copy.start();
        GuiFrontEnd frontEnd;
        TMXMainForm form(*copy.session, frontEnd);
        QString errors;
        form.loadStartSkin(errors);
        form.imgOptionsClick();
        TfrmOptions* dialog = form.optionsDialog();
        for (int page = 0; page < dialog->pages().count(); ++page) {
            dialog->pages().setCurrentIndex(page);
            // Pages differ in size, so the dialog is fitted to each one. Processing events lets
            // the layout settle before the grab.
            dialog->resize(dialog->sizeHint());
            QApplication::processEvents();
            const QString name =
                QStringLiteral("%1/options-%2-%3.png").arg(out, language).arg(page + 1);
            if (!dialog->grab().save(name)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                // A failed write exits with 1, a wrong argument count with 2.
                return 1;
            }
            std::printf("wrote %s (%d x %d)\n", qPrintable(name), dialog->width(),
                        dialog->height());
        }
    }
    return 0;
}
