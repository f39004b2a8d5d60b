// Where the programs put their windows, as plain rules over rectangles: the
// main window fitted onto the screen, and a second window beside it, clear
// of its drawing; and the toolkit's own texts in the programs' language.
#include "common/reportingapplication.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The application object without a report of its own: not needed here.
class Application : public ReportingApplication
{
public:
    Application(int &argc, char **argv)
        : ReportingApplication(argc, argv, QStringLiteral("org.particlesims.placementtest"), IconDesign{})
    {}
    void HandleException(const std::string &) override {}
};

} // namespace

class Placement : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowFitsTheScreen_data()
    {
        // The rule the main window's place follows, on available areas X
        // servers without panels do not give: offset by a panel, just
        // fitting, too small on one side only.
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("controls");
        QTest::addColumn<QPoint>("position");
        const int right = Qt::AlignRight | Qt::AlignTop;
        const int left = Qt::AlignLeft | Qt::AlignTop;
        QTest::newRow("fits where designed")
            << QRect(265, 106, 1036, 680) << QRect(0, 0, 1400, 1000) << right << QPoint(265, 106);
        QTest::newRow("just fits, moved in")
            << QRect(265, 106, 1036, 680) << QRect(0, 0, 1036, 680) << right << QPoint(0, 0);
        QTest::newRow("1366 x 768, moved up to fit")
            << QRect(265, 106, 1036, 680) << QRect(0, 0, 1366, 768) << right << QPoint(265, 88);
        QTest::newRow("below a top panel")
            << QRect(390, 10, 659, 557) << QRect(0, 32, 1366, 736) << left << QPoint(390, 32);
        QTest::newRow("beside a left panel, too narrow")
            << QRect(265, 106, 1036, 680) << QRect(64, 0, 800, 1000) << right << QPoint(64 + 800 - 1036, 106);
        QTest::newRow("too low, controls at the top")
            << QRect(390, 111, 659, 557) << QRect(0, 0, 1280, 400) << left << QPoint(390, 0);
        QTest::newRow("too low, controls at the bottom")
            << QRect(390, 111, 659, 557) << QRect(0, 0, 1280, 400) << int(Qt::AlignLeft | Qt::AlignBottom)
            << QPoint(390, 400 - 557);
        QTest::newRow("off the right of a second screen")
            << QRect(2000, 106, 1036, 680) << QRect(1400, 0, 1280, 1024) << right << QPoint(1400 + 1280 - 1036, 106);
        QTest::newRow("above a second screen's top")
            << QRect(1500, -50, 659, 557) << QRect(1400, 0, 1280, 1024) << left << QPoint(1500, 0);
    }
    void mainWindowFitsTheScreen()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, available);
        QFETCH(int, controls);
        QFETCH(QPoint, position);
        const QPoint placed = ReportingApplication::FitOnScreen(window, available, Qt::Alignment(controls));
        QCOMPARE(placed, position);
        if (window.width() <= available.width() && window.height() <= available.height())
            QVERIFY(available.contains(QRect(placed, window.size())));
    }

    void secondWindowBesideTheMainOne_data()
    {
        // Frames in logical pixels: watersim's main window 659 x 557 with
        // its drawing 545 x 512 at 7, 40; brownsim's 1036 x 680 with its
        // drawing 840 x 568 at 9, 9; the measurements window wanting
        // 900 x 700 (watersim) or 1000 x 720 (brownsim), at least 320 x 300.
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QRect>("drawing");
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        const QSize water(900, 700);
        const QSize brown(1000, 720);
        const auto drawingOf = [](const QRect &main) {
            return main.width() == 659 ? QRect(main.topLeft() + QPoint(7, 40), QSize(545, 512))
                                       : QRect(main.topLeft() + QPoint(9, 9), QSize(840, 568));
        };
        const auto row = [&](const char *name, QRect main, QSize preferred, QRect available, QRect placed) {
            QTest::newRow(name) << main << drawingOf(main) << preferred << available << placed;
        };
        row("1920 x 1080, watersim: on the right, as wide as the room", QRect(390, 111, 659, 557), water,
            QRect(0, 0, 1920, 1080), QRect(1049, 111, 1920 - 1049, 700));
        row("1920 x 1080, room for the whole window on the right", QRect(0, 0, 659, 557), water,
            QRect(0, 0, 1920, 1080), QRect(659, 0, 900, 700));
        row("1920 x 1080, main window at the right edge: on the left", QRect(1261, 111, 659, 557), water,
            QRect(0, 0, 1920, 1080), QRect(361, 111, 900, 700));
        row("1366 x 768, watersim: the left's 390 px, moved up to fit", QRect(390, 111, 659, 557), water,
            QRect(0, 0, 1366, 768), QRect(0, 68, 390, 700));
        row("1366 x 768, brownsim at the left edge: the 330 px on the right", QRect(0, 88, 1036, 680), brown,
            QRect(0, 0, 1366, 768), QRect(1036, 48, 330, 720));
        // 265 px on the left and 65 on the right: no side has room. The
        // least window at the left, low, covers 46 x 197 px of the drawing.
        row("1366 x 768, brownsim where designed: over the least of the drawing", QRect(265, 88, 1036, 680), brown,
            QRect(0, 0, 1366, 768), QRect(0, 468, 320, 300));
        // Below the drawing it covers none of it: as wide as it wants, as
        // high as the room there, at the left, over the least of the main window.
        row("1280 x 1024, brownsim at the right edge: below its drawing", QRect(244, 106, 1036, 680), brown,
            QRect(0, 0, 1280, 1024), QRect(0, 683, 1000, 341));
        row("1400 x 1000, brownsim where designed: below its drawing", QRect(265, 106, 1036, 680), brown,
            QRect(0, 0, 1400, 1000), QRect(0, 683, 1000, 317));
        // Fitted onto 800 x 600 at 141, 43: the least window at the top
        // left covers 172 x 217 px of the drawing.
        row("800 x 600, watersim: the top left corner, over the least of the drawing", QRect(141, 43, 659, 557), water,
            QRect(0, 0, 800, 600), QRect(0, 0, 320, 300));
        row("3840 x 2160 at scale 2, brownsim: the 619 logical px on the right", QRect(265, 106, 1036, 680), brown,
            QRect(0, 0, 1920, 1080), QRect(1301, 106, 619, 720));
        row("below a top panel, beside on the right", QRect(0, 32, 659, 557), water, QRect(0, 32, 1366, 736),
            QRect(659, 32, 900 - 193, 700));
        row("on a second screen to the right", QRect(1920, 0, 659, 557), water, QRect(1920, 0, 1920, 1080),
            QRect(2579, 0, 900, 700));
    }
    void secondWindowBesideTheMainOne()
    {
        QFETCH(QRect, main);
        QFETCH(QRect, drawing);
        QFETCH(QSize, preferred);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        const QSize minimum(320, 300);
        const QRect place = ReportingApplication::PlaceBeside(main, drawing, preferred, minimum, available);
        QCOMPARE(place, placed);
        QVERIFY(available.contains(place));
        QVERIFY(place.width() >= minimum.width() && place.height() >= minimum.height());
        QVERIFY(place.width() <= preferred.width() && place.height() <= preferred.height());
    }

    void screenTooSmallForTheSecondWindow()
    {
        // At least 320 x 500 on a 640 x 480 screen: from the screen's top,
        // so that its title shows, over the less of the drawing.
        const QRect main(0, 0, 640, 480);
        const QRect place = ReportingApplication::PlaceBeside(main, QRect(7, 40, 545, 440), QSize(900, 700),
                                                              QSize(320, 500), QRect(0, 0, 640, 480));
        QCOMPARE(place, QRect(320, 0, 320, 500));
        // Neither the minimum nor any other size is below a pixel.
        const QRect empty = ReportingApplication::PlaceBeside(main, main, QSize(0, 0), QSize(-5, 0), QRect(0, 0, 0, 0));
        QCOMPARE(empty, QRect(0, 0, 1, 1));
    }

    void toolkitDialogsSpeakRussian()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        QVERIFY2(QFile::exists(folder + QStringLiteral("/qtbase_ru.qm")),
                 qPrintable(QStringLiteral("no qtbase_ru.qm in %1 (Debian's qt6-translations-l10n)").arg(folder)));
        // Loaded by the application object, whatever the locale (main() sets an English one).
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
        QDialogButtonBox buttons(QDialogButtonBox::Save);
        QCOMPARE(buttons.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')), QStringLiteral("Сохранить"));
    }

    void missingTranslationIsNoError()
    {
        auto *app = static_cast<ReportingApplication *>(QCoreApplication::instance());
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QVERIFY(!app->LoadToolkitTranslation(empty.path()));
        QVERIFY(!app->LoadToolkitTranslation(empty.path() + QStringLiteral("/no such folder")));
        QVERIFY(!app->LoadToolkitTranslation(QString()));
        // What was loaded before stays.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    }
};

int main(int argc, char *argv[])
{
    // An English locale: the toolkit's texts are Russian all the same.
    qputenv("LC_ALL", "C");
    qputenv("LANGUAGE", "en");
    Application app(argc, argv);
    Placement test;
    return QTest::qExec(&test, argc, argv);
}

#include "placement_test.moc"
