// murmurax: MurMurax on the desktop.
#include "GuardedApplication.h"
#include "gui/DesktopProgram.h"
#include "shell/ProgramOptions.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char** argv) {
    mx::GuardedApplication<QApplication> app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MurMurax"));
    QCoreApplication::setOrganizationName(QStringLiteral("MurMurax"));
    // Closing the window to the tray must not end the program; the core ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    const mx::ProgramOptions options = mx::ProgramOptions::parse(app.arguments().mid(1));
    if (options.help) {
        std::fputs(qPrintable(mx::ProgramOptions::helpText(false)), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("MurMurax"), options.error);
        return 2;
    }
    mx::DesktopProgram program(options);
    app.onException = [&program](const QString& message) { program.exception(message); };
    if (const auto exitCode = program.start())
        return *exitCode;
    return app.exec();
}
