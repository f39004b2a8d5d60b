#include "common/programoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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
                                                 int &exitCode)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(program));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARTICLESIMS_VERSION));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const std::vector<OptionHelp> shown{
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показать эту справку и выйти.")},
        {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Показать версию программы и выйти.")},
        {{QStringLiteral("measure")}, QStringLiteral("Открыть окно измерений при запуске.")},
    };
    const QCommandLineOption help = optionOf(shown[0]);
    const QCommandLineOption version = optionOf(shown[1]);
    const QCommandLineOption measure = optionOf(shown[2]);
    for (const QCommandLineOption &option : {help, version, measure})
        parser.addOption(option);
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
    return options;
}
