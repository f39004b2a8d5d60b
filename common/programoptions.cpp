#include "common/programoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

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

// One line of the help each: the option's names, the name of its value if
// it takes one, and, in one style, what it does (an infinitive and a full
// stop). A new option is a new row of the table in ReadProgramOptions.
struct OptionHelp
{
    QStringList names;
    QString description;
    QString value = {};
};

QCommandLineOption optionOf(const OptionHelp &help)
{
    return help.value.isEmpty() ? QCommandLineOption(help.names) : QCommandLineOption(help.names, {}, help.value);
}

QString helpText(const char *program, const char *description, const std::vector<OptionHelp> &options)
{
    const auto spelt = [](const OptionHelp &option) {
        QStringList names;
        for (const QString &name : option.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        return names.join(QStringLiteral(", "))
               + (option.value.isEmpty() ? QString() : QLatin1Char(' ') + option.value);
    };
    qsizetype column = 0;
    for (const OptionHelp &option : options)
        column = std::max(column, spelt(option).size());
    QString text = QStringLiteral("Использование: %1 [параметры]\n%2\n\nПараметры:\n")
                       .arg(QString::fromUtf8(program), QString::fromUtf8(description));
    for (const OptionHelp &option : options)
        text += QStringLiteral("  ") + spelt(option).leftJustified(column + 2) + option.description + QLatin1Char('\n');
    text += QStringLiteral("\nCtrl+M в окне программы открывает окно измерений и закрывает его.\n");
    return text;
}

} // namespace

std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode, SeedOption seedOption)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(program));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARTICLESIMS_VERSION));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    std::vector<OptionHelp> shown{
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показать эту справку и выйти.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Показать версию программы и выйти.")},
        {{QStringLiteral("measure")}, QStringLiteral("Открыть окно измерений при запуске.")},
    };
    // brownsim's alone: watersim's sequence is fixed at launch.
    const OptionHelp seedHelp{{QStringLiteral("seed")},
                              QStringLiteral("Начинать каждый запуск с зерна генератора N (от 0 до 4294967295, "
                                             "десятичное или шестнадцатеричное после $ или 0x) вместо показаний "
                                             "часов: при тех же настройках опыт повторится в точности."),
                              QStringLiteral("N")};
    if (seedOption == SeedOption::Taken)
        shown.push_back(seedHelp);
    const QCommandLineOption help = optionOf(shown[0]);
    const QCommandLineOption version = optionOf(shown[1]);
    const QCommandLineOption measure = optionOf(shown[2]);
    const QCommandLineOption seed = optionOf(seedHelp);
    for (const QCommandLineOption &option : {help, version, measure})
        parser.addOption(option);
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
        std::fputs(helpText(program, description, shown).toUtf8().constData(), stdout);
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
            QString printable; // control characters escaped, so that the message stays one line
            for (const QChar c : text)
                printable += c.category() == QChar::Other_Control
                                 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                 : QString(c);
            return fail(
                QStringLiteral("invalid seed '%1': expected a whole number from 0 to 4294967295.").arg(printable));
        }
    }
    return options;
}
