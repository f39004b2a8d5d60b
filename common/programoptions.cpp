/*
 * Turns argv into ProgramOptions, or into an exit code and some printed text. Every accepted
 * option is registered before parsing, and the outcomes are then tested in a fixed order: parse
 * error, help, version, stray argument. An empty result means exitCode has been set; on success it
 * is left untouched.
 */
#include "common/programoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(program));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARTICLESIMS_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    // Reads -platform as one long option; by default it would be split into the letters p, l, a
    // and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption measure(QStringLiteral("measure"),
                                     QStringLiteral("Open the measurements window at start."));
    parser.addOption(measure);
    // The toolkit's own options, read by the application object.
    for (const char *name : {"platform", "display", "style", "stylesheet", "qwindowgeometry", "qwindowtitle",
                             "qwindowicon", "platformtheme"}) {
        // The value name makes the option take the next argument, so in "-platform xcb" the xcb is
        // not left over as a stray argument.
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(reverse);

    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    const auto fail = [&](const QString &message) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
        exitCode = 2;
        return std::nullopt;
    };
    // Unlike process(), parse() returns on an error instead of ending the program. Coming first,
    // it makes an unknown option beside --help an error.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Tested before the version and stray arguments, so "--help --version extra" prints the help
    // and gives 0.
    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program itself.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QString::fromUtf8(program));
        std::fputs(qPrintable(text), stdout);
        exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", program, PARTICLESIMS_VERSION);
        exitCode = 0;
        return std::nullopt;
    }
    // Only the first stray argument is named: "a b" reports 'a'.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().front()));
    ProgramOptions options;
    options.measure = parser.isSet(measure);
    return options;
}
