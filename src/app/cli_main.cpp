// murmurax-cli: MurMurax in a terminal.
#include "GuardedApplication.h"
#include "common/ProductName.h"
#include "shell/ProgramOptions.h"
#include "terminal/TerminalProgram.h"

#include <QCoreApplication>
#include <cstdio>

// Only the options after the program path reach the parser, so the program path itself is never
// read as an option.
int main(int argc, char** argv) {
    mx::GuardedApplication<QCoreApplication> app(argc, argv);
    QCoreApplication::setApplicationName(mx::ProductName());
    QCoreApplication::setOrganizationName(mx::ProductName());

    const mx::ProgramOptions options = mx::ProgramOptions::parse(app.arguments().mid(1));
    if (options.help) {
        // Help joins the shared option text with the help for commands typed at the prompt, then
        // exits with 0.
        std::fputs(qPrintable(mx::ProgramOptions::helpText(true) +
                              mx::TerminalProgram::typedCommandsHelp()),
                   stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "murmurax-cli: %s\n", qPrintable(options.error));
        // Exit code 2 marks a command-line mistake, unlike 0 for help.
        return 2;
    }
    mx::TerminalProgram program(options);
    // An exception escaping an event handler is passed to the program instead of ending the
    // process.
    app.onException = [&program](const QString& message) { program.exception(message); };
    // start() may return an exit code to end at once; otherwise the event loop runs until
    // something quits it.
    if (const auto exitCode = program.start())
        return *exitCode;
    return app.exec();
}
