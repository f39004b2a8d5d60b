/*
 * Reads a program's command line into a ProgramOptions, or prints help, the version or an error
 * and says which exit code to end with. Rows of option names, value names and descriptions are
 * built first, and both the parser and the help text are made from them, so the two cannot drift
 * apart. Parsing is followed by checks in a fixed order, the first failure ending the call:
 * general options, then those of a run without a window, then rules that span several options. The
 * number parsers above that function are strict, so a mistyped value is reported instead of being
 * cut short. NumberedPath stands apart and works on strings alone.
 */
#include "common/programoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// A seed as --seed takes it: decimal digits, or hexadecimal ones after one
// of the boxes' prefixes, the value below 2^32 either way. Nothing else may
// come before or after.
std::optional<std::uint32_t> parseSeed(std::string_view text)
{
    // Text without a prefix is decimal, so "10" gives 10 while "$10" and "0x10" give 16, and "ff"
    // alone is refused.
    unsigned base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            // Stops after one prefix: in "$x1" the x is then met as a digit and refused.
            break;
        }
    }
    // Catches both an empty value and a bare prefix such as "0x", which the loop below would
    // otherwise turn into 0.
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
        // Checked after each digit, so value is below 2^32 before the next step and value * 16 +
        // 15 stays below 2^36: the 64-bit sum cannot wrap, however long the text. "4294967296" is
        // refused at its last digit, and leading zeros do no harm.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// A whole number as the other numeric options take it: the seed's syntax,
// from 1 to 2147483647.
std::optional<std::int32_t> parsePositive(std::string_view text)
{
    const auto value = parseSeed(text);
    // The upper bound makes the cast to a signed 32-bit number exact; "2147483648" is a good seed
    // but is refused here, as is "0".
    if (!value || *value < 1 || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// An option's value as a message quotes it: control characters escaped, so
// that the message stays one line.
QString printable(const QString &text)
{
    QString shown;
    // A line feed, for example, comes out as the four characters \x0a; text without control
    // characters is returned as it was.
    for (const QChar c : text)
        shown += c.category() == QChar::Other_Control
                     ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                     : QString(c);
    return shown;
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

// The parser's form of a row. A row with no value name becomes a plain switch; with one, the
// parser takes a value after the option and reports an error if it is missing. The description is
// left empty because helpText prints it from the row itself.
QCommandLineOption optionOf(const OptionHelp &help)
{
    return help.value.isEmpty() ? QCommandLineOption(help.names) : QCommandLineOption(help.names, {}, help.value);
}

// Builds the whole help from the same rows the parser is given. The section on runs without a
// window is left out when runOptions is empty.
QString helpText(const char *program, const char *description, const std::vector<OptionHelp> &options,
                 const std::vector<OptionHelp> &runOptions)
{
    // The left column of a row, such as "-h, --help" or "--seed N": one-letter names get one dash,
    // longer ones two.
    const auto spelt = [](const OptionHelp &option) {
        QStringList names;
        for (const QString &name : option.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        return names.join(QStringLiteral(", "))
               + (option.value.isEmpty() ? QString() : QLatin1Char(' ') + option.value);
    };
    // Goes over the rows twice, first for the widest left column, then to pad the others to it.
    // With "-v, --version" (13 characters) the widest, descriptions start after 2 + 13 + 2 = 17
    // characters. Each table is aligned by itself.
    const auto table = [&](const std::vector<OptionHelp> &rows) {
        qsizetype column = 0;
        for (const OptionHelp &option : rows)
            column = std::max(column, spelt(option).size());
        QString lines;
        for (const OptionHelp &option : rows)
            lines +=
                QStringLiteral("  ") + spelt(option).leftJustified(column + 2) + option.description + QLatin1Char('\n');
        return lines;
    };
    // Both texts go in through one arg call, so a "%2" inside the first would not be taken for a
    // place marker.
    QString text = QStringLiteral("Использование: %1 [параметры]\n%2\n\nПараметры:\n")
                       .arg(QString::fromUtf8(program), QString::fromUtf8(description));
    text += table(options);
    if (!runOptions.empty())
        text += QStringLiteral("\nОпыт без окна и без дисплея (--run): те же измерения, тот же CSV, что у "
                               "«Сохранить CSV…» окна измерений; Ctrl+C прерывает опыт, не записав ничего.\n")
                + table(runOptions);
    text += QStringLiteral("\nCtrl+M в окне программы открывает окно измерений и закрывает его.\n");
    return text;
}

} // namespace

// Puts -k before the extension of the path's last component: "out/run.csv" with 2 gives
// "out/run-2.csv".
std::string NumberedPath(const std::string &path, int k)
{
    // The search for the dot must know where the file name starts: in "a.b/run" the last dot is in
    // the directory, before name, so the result is "a.b/run-2" and not "a-2.b/run".
    const std::size_t name = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= name)
        dot = path.size(); // no extension: a dot that opens the name does not start one
    return path.substr(0, dot) + "-" + std::to_string(k) + path.substr(dot);
}

// Returns the options when the program should go on; exitCode is then left untouched. Otherwise
// returns nothing, with exitCode 0 after help or version and 2 after an error, whose message has
// gone to stderr.
std::optional<ProgramOptions> ReadProgramOptions(int argc, char **argv, const char *program, const char *description,
                                                 int &exitCode, SeedOption seedOption, HeadlessKind headless)
{
    QCoreApplication::setApplicationName(QString::fromUtf8(program));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARTICLESIMS_VERSION));
    QCommandLineParser parser;
    // Lets a long name follow a single dash, so "-platform" is one option and not a cluster of
    // one-letter ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The first three rows are picked by index further down, so new rows belong after them.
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
    // The run without a window: brownsim counts passes, watersim ticks.
    const bool passes = headless == HeadlessKind::Passes;
    const QString steps = passes ? QStringLiteral("проходов") : QStringLiteral("тиков");
    // Stays empty for HeadlessKind::None; --run and its companions are then unknown to the parser
    // and refused as such.
    std::vector<OptionHelp> runShown;
    if (headless != HeadlessKind::None) {
        runShown.push_back(
            {{QStringLiteral("run")},
             QStringLiteral("Без окна: сделать столько %1 (от 1 до 2147483647) и записать измерения.").arg(steps),
             passes ? QStringLiteral("PASSES") : QStringLiteral("TICKS")});
        // The two kinds differ in their rows: radius, speed and runs belong to passes, start to
        // ticks. Code below that asks for one of these by name must first check the kind.
        if (passes) {
            runShown.push_back({{QStringLiteral("radius")},
                                QStringLiteral("Радиус частицы, как в окне (по умолчанию 5)."),
                                QStringLiteral("R")});
            runShown.push_back({{QStringLiteral("speed")},
                                QStringLiteral("Скорость движения частиц, как в окне (по умолчанию 5)."),
                                QStringLiteral("S")});
            runShown.push_back({{QStringLiteral("count")},
                                QStringLiteral("Количество частиц, как в окне (по умолчанию 15)."),
                                QStringLiteral("N")});
            runShown.push_back(
                {{QStringLiteral("runs")},
                 QStringLiteral("Сделать M опытов сразу, в параллельных потоках, с зёрнами K, K+1, … (K из --seed "
                                "или от часов); FILE каждого с -1, -2, … перед расширением."),
                 QStringLiteral("M")});
        } else {
            runShown.push_back({{QStringLiteral("count")},
                                QStringLiteral("Число частиц, как в поле N= (по умолчанию 1)."),
                                QStringLiteral("N")});
            runShown.push_back(
                {{QStringLiteral("start")},
                 QStringLiteral("Поле K-го пуска после запуска программы (по умолчанию 1): последовательность "
                                "продолжается от пуска к пуску, прежние пуски — с тем же числом частиц."),
                 QStringLiteral("K")});
        }
        runShown.push_back({{QStringLiteral("csv")},
                            QStringLiteral("Записать CSV, как «Сохранить CSV…» окна измерений (целиком в конце "
                                           "опыта или никак)."),
                            QStringLiteral("FILE")});
        // The sizes quoted follow from the bytes per particle: 17 × 10000 particles × 1000 frames
        // is 170 MB, 36 × 1000 × 1000 is 36 MB. Change them together.
        runShown.push_back(
            {{QStringLiteral("trajectory")},
             // As measured: whole-pixel positions and steps take about 17 bytes
             // a particle a frame, watersim's floats about 36.
             QStringLiteral("Записать положения частиц в формате extended XYZ (ASE, OVITO): около %1 байт на "
                            "частицу в кадре, %2 частиц за 1000 %3 — около %4 МБ.")
                 .arg(passes ? QStringLiteral("17") : QStringLiteral("36"),
                      passes ? QStringLiteral("10000") : QStringLiteral("1000"), steps,
                      passes ? QStringLiteral("170") : QStringLiteral("36")),
             QStringLiteral("FILE")});
        runShown.push_back({{QStringLiteral("every")},
                            QStringLiteral("Кадр траектории каждые K %1 (по умолчанию 1).").arg(steps),
                            QStringLiteral("K")});
    }
    const QCommandLineOption help = optionOf(shown[0]);
    const QCommandLineOption version = optionOf(shown[1]);
    const QCommandLineOption measure = optionOf(shown[2]);
    const QCommandLineOption seed = optionOf(seedHelp);
    for (const QCommandLineOption &option : {help, version, measure})
        parser.addOption(option);
    if (seedOption == SeedOption::Taken)
        parser.addOption(seed);
    // Kept in the order of the table, which decides the option named when several are given
    // without --run.
    std::vector<std::pair<QString, QCommandLineOption>> runOptions; // by name
    for (const OptionHelp &option : runShown) {
        runOptions.emplace_back(option.names.front(), optionOf(option));
        parser.addOption(runOptions.back().second);
    }
    // The toolkit's own options, read by the application object.
    for (const char *name : {"platform", "display", "style", "stylesheet", "qwindowgeometry", "qwindowtitle",
                             "qwindowicon", "platformtheme"}) {
        // Declared with a value so that the parser consumes the word after the name; otherwise
        // "offscreen" in "-platform offscreen" would count as a positional argument and be
        // refused.
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(reverse);

    // The program's own name, argv[0], goes in too: the parser skips the first entry.
    QStringList arguments;
    for (int k = 0; k < argc; ++k)
        arguments << QString::fromLocal8Bit(argv[k]);
    // Its std::nullopt converts to the function's return type, so an error can be reported and
    // returned in one statement.
    const auto fail = [&](const QString &message) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
        exitCode = 2;
        return std::nullopt;
    };
    // parse, unlike process, reports a failure by its result and does not end the program. An
    // unknown option is an error even next to --help.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(helpText(program, description, shown, runShown).toUtf8().constData(), stdout);
        exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", program, PARTICLESIMS_VERSION);
        exitCode = 0;
        return std::nullopt;
    }
    // Comes after help and version, which therefore still answer when a stray word is present.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().front()));
    ProgramOptions options;
    options.measure = parser.isSet(measure);
    // The kind is tested first because the parser knows --seed only when it is taken.
    if (seedOption == SeedOption::Taken && parser.isSet(seed)) {
        const QString text = parser.value(seed);
        options.seed = parseSeed(text.toStdString());
        if (!options.seed)
            return fail(QStringLiteral("invalid seed '%1': expected a whole number from 0 to 4294967295.")
                            .arg(printable(text)));
    }
    if (runShown.empty())
        return options;

    // Returns a reference into runOptions, which must not grow from here on.
    const auto option = [&](const char *name) -> const QCommandLineOption & {
        for (const auto &[key, value] : runOptions)
            if (key == QLatin1String(name))
                return value;
        std::abort(); // every name asked for is in the table above
    };
    const auto given = [&](const char *name) { return parser.isSet(option(name)); };
    // Without --run the companions would have no effect, so giving one is an error rather than
    // being silently ignored.
    if (!given("run")) {
        for (const auto &[key, value] : runOptions)
            if (parser.isSet(value))
                return fail(QStringLiteral("option '--%1' needs --run.").arg(key));
        return options;
    }
    if (options.measure)
        return fail(QStringLiteral("options '--measure' and '--run' exclude each other."));
    HeadlessOptions run;
    // True also when the option is absent, which leaves value at its default from HeadlessOptions;
    // false only for a value that does not parse.
    const auto number = [&](const char *name, std::int32_t &value) {
        if (!given(name))
            return true;
        const QString text = parser.value(option(name));
        const auto read = parsePositive(text.toStdString());
        if (read)
            value = *read;
        return read.has_value();
    };
    for (const auto &[name, value] : {std::pair<const char *, std::int32_t *>{"run", &run.steps},
                                      {"start", &run.start},
                                      {"runs", &run.runs},
                                      {"every", &run.every}}) {
        // Skips the name that this kind's table lacks, start for passes and runs for ticks, since
        // looking it up would abort.
        if (!(passes ? std::string_view(name) != "start" : std::string_view(name) != "runs"))
            continue;
        if (!number(name, *value))
            return fail(QStringLiteral("invalid value '%1' for '--%2': expected a whole number from 1 to 2147483647.")
                            .arg(printable(parser.value(option(name))), QString::fromLatin1(name)));
    }
    // Keeps the text unparsed, and leaves value unset when the option is absent, so an empty text
    // given explicitly can be told from none.
    const auto text = [&](const char *name, std::optional<std::string> &value) {
        if (given(name))
            value = parser.value(option(name)).toStdString();
    };
    text("count", run.count);
    if (passes) {
        text("radius", run.radius);
        text("speed", run.speed);
    }
    // File names go back to the local 8-bit encoding they were decoded from, not to UTF-8 as the
    // texts above do. An empty name is refused because empty means "not asked for" in the checks
    // below.
    for (const auto &[name, value] :
         {std::pair<const char *, std::string *>{"csv", &run.csv}, {"trajectory", &run.trajectory}}) {
        if (!given(name))
            continue;
        *value = parser.value(option(name)).toLocal8Bit().toStdString();
        if (value->empty())
            return fail(QStringLiteral("option '--%1' needs a file name.").arg(QString::fromLatin1(name)));
    }
    if (run.csv.empty() && run.trajectory.empty())
        return fail(QStringLiteral("option '--run' needs '--csv FILE' or '--trajectory FILE'."));
    // Asks whether the option was given, not what it holds, since an explicit value may equal the
    // default.
    if (given("every") && run.trajectory.empty())
        return fail(QStringLiteral("option '--every' needs --trajectory."));
    // Run number runs uses seed + runs - 1, summed in 64 bits so that it cannot wrap: seed
    // 4294967295 passes with 1 run, but with 2 the last seed would be 4294967296.
    if (options.seed
        && static_cast<std::uint64_t>(*options.seed) + static_cast<std::uint64_t>(run.runs) - 1 > UINT32_MAX)
        return fail(QStringLiteral("'--seed' %1 with '--runs' %2 gives seeds past 4294967295.")
                        .arg(*options.seed)
                        .arg(run.runs));
    // Set last, so headless is filled in only when every check has passed.
    options.headless = run;
    return options;
}
