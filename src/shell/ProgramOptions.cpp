/*
 * Turns the argument list into ProgramOptions and builds the usage text for either program. parse
 * walks the arguments once, in order. Options that take a value consume the next argument, an
 * unknown "--" word sets error, and every other word is kept as a traditional switch. helpText
 * adds the terminal-only options only when asked for the terminal text.
 */
#include "ProgramOptions.h"

namespace mx {

ProgramOptions ProgramOptions::parse(const QStringList& args) {
    ProgramOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next argument as this option's value and advances i past it. At the end of the
        // list it records an error and leaves target unchanged: "--home" as the last argument
        // gives "--home needs a value".
        const auto value = [&](QString& target) {
            if (i + 1 >= args.size()) {
                options.error = QStringLiteral("%1 needs a value").arg(arg);
                return;
            }
            target = args[++i];
        };
        // Options match exactly and case-sensitively. A repeated value option overwrites the
        // earlier value. A switch and its value, such as "-nick NAME", land as two entries in
        // switches, in their order.
        if (arg == u"--settings")
            value(options.settingsFile);
        else if (arg == u"--home")
            value(options.homeDir);
        else if (arg == u"--second-copy")
            options.secondCopy = true;
        else if (arg == u"--json")
            options.json = true;
        else if (arg == u"--bell")
            options.bell = true;
        else if (arg == u"--trace-packets")
            options.tracePackets = true;
        else if (arg == u"--downloads")
            value(options.downloadsDir);
        else if (arg == u"--password-file")
            value(options.passwordFile);
        else if (arg == u"--help" || arg == u"-h")
            options.help = true;
        else if (arg.startsWith(u"--"))
            options.error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
        else
            options.switches.append(arg);
    }
    // Parsing never stops early. Arguments after an error are still read, and error holds only the
    // last problem found.
    return options;
}

QString ProgramOptions::helpText(bool terminal) {
    // Each program gets its own usage line and description; the shared options follow.
    QString text = terminal ? QStringLiteral("Usage: murmurax-cli [options] [switches]\n"
                                             "MurMurax in a terminal: every line read is typed "
                                             "into the input line.\n\n")
                            : QStringLiteral("Usage: murmurax [options] [switches]\n"
                                             "MurMurax, the chat of your local network.\n\n");
    text += QStringLiteral(
        "Options:\n"
        "  --settings FILE   keep the settings in this INI file instead of the user's own\n"
        "  --home DIR        program folder with lngs/, skins/, sounds/ (and logs/ when\n"
        "                    writable); default: the program's own folder when it holds\n"
        "                    lngs/, else the installed /usr/share/murmurax with the logs\n"
        "                    in the user's data folder\n"
        "  --second-copy     start even when another copy runs under the same name\n");
    // These options are listed only in the terminal text, although parse accepts them from either
    // program.
    if (terminal)
        text += QStringLiteral(
            "  --json            print every event as one JSON object per line\n"
            "  --bell            ring the terminal bell for event sounds\n"
            "  --trace-packets   also print every packet received (JSON: event \"packet\")\n"
            "  --downloads DIR   save accepted files in DIR (instead of the setting DefaultDir)\n"
            "  --password-file FILE\n"
            "                    server mode: the login password is the first line of FILE\n"
            "                    (else the system keyring; without one it is asked for once)\n");
    text += QStringLiteral(
        "  --help            this text\n\n"
        "Switches:\n"
        "  -tray             start hidden in the tray\n"
        "  -nick NAME        use and store NAME as the nick\n"
        "  -pm1ap            allow a private window with oneself\n\n"
        "Server mode (settings \"LAN\" 0, \"ServerAddress\", \"ServerPort\",\n"
        "\"LoginName\"): the copy logs into a relay server instead of broadcasting.\n"
        "The password is kept in the system keyring; without a keyring it is\n"
        "asked for once a run. \"LAN\" changed while running switches at once.\n");
    return text;
}

} // namespace mx
