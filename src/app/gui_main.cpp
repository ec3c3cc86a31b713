// murmurax: MurMurax on the desktop.
#include "GuardedApplication.h"
#include "common/ProductName.h"
#include "gui/DesktopProgram.h"
#include "shell/ProgramOptions.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

namespace {

QtMessageHandler g_nextHandler = nullptr;

// Without a sound server Qt's audio backend warns on the terminal ("PulseAudioService:
// pa_context_connect() failed"); the program then plays no sounds, which is all that matters.
void withoutSoundServerWarnings(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("PulseAudioService:")))
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv) {
    // Read before the application object exists, so that --help works without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const mx::ProgramOptions options = mx::ProgramOptions::parse(arguments);
    if (options.help) {
        std::fputs(qPrintable(mx::ProgramOptions::helpText(false)), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "murmurax: %s\n", qPrintable(options.error));
        return 2;
    }

    g_nextHandler = qInstallMessageHandler(withoutSoundServerWarnings);
    mx::GuardedApplication<QApplication> app(argc, argv);
    QCoreApplication::setApplicationName(mx::ProductName());
    QCoreApplication::setOrganizationName(mx::ProductName());
    // Closing the window to the tray must not end the program; the core ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    mx::DesktopProgram program(options);
    app.onException = [&program](const QString& message) { program.exception(message); };
    if (const auto exitCode = program.start())
        return *exitCode;
    return app.exec();
}
