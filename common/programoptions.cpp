#include "common/programoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string_view>

namespace {

// A seed as --seed takes it: decimal digits, or hexadecimal ones after one
// of the boxes' prefixes, the value below 2^32 either way. Nothing else may
// come before or after.
std::optional<std::uint32_t> parseSeed(std::string_view text)
{
    unsigned base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode, SeedOption seedOption)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(program));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARTICLESIMS_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption measure(QStringLiteral("measure"),
                                     QStringLiteral("Open the measurements window at start."));
    parser.addOption(measure);
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Каждый запуск начинать с зерна генератора N (от 0 до "
                                                 "4294967295, десятичное или шестнадцатеричное после $ или "
                                                 "0x) вместо показаний часов: при тех же настройках опыт "
                                                 "повторяется в точности."),
                                  QStringLiteral("N"));
    if (seedOption == SeedOption::Taken)
        parser.addOption(seed);
    // The toolkit's own options, read by the application object.
    for (const char *name : {"platform", "display", "style", "stylesheet", "qwindowgeometry", "qwindowtitle",
                             "qwindowicon", "platformtheme"}) {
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
    if (!parser.parse(arguments))
        return fail(parser.errorText());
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
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().front()));
    ProgramOptions options;
    options.measure = parser.isSet(measure);
    if (seedOption == SeedOption::Taken && parser.isSet(seed)) {
        const QString text = parser.value(seed);
        options.seed = parseSeed(text.toStdString());
        if (!options.seed) {
            QString shown; // control characters escaped, so that the message stays one line
            for (const QChar c : text)
                shown += c.category() == QChar::Other_Control
                             ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                             : QString(c);
            return fail(QStringLiteral("invalid seed '%1': expected a whole number from 0 to 4294967295.").arg(shown));
        }
    }
    return options;
}
