#include "common/imageexport.h"
#include "common/measurementswindowbase.h"
#include "common/plotwidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <sys/resource.h>

#include <functional>

namespace {

const QColor CurveColour(30, 110, 200);
const QColor DashedColour(200, 120, 0);

// A plot of one solid line and one dashed, at its design size.
void setUp(PlotWidget &plot)
{
    plot.resize(420, 280);
    plot.AddCurve(QStringLiteral("⟨Δr²⟩"), CurveColour);
    plot.AddCurve(QStringLiteral("⟨v²⟩t²"), DashedColour, true);
    plot.SetPoints(0, {{1, 2}, {10, 30}, {100, 500}, {1000, 3000}});
    plot.SetPoints(1, {{1, 1}, {100, 1e4}});
    plot.SetAxes({QStringLiteral("t, проходы"), true, 1, 1000}, {QStringLiteral("⟨Δr²⟩, px²"), true, 0.5, 5000});
}

// How many pixels of an image are of colour, give or take the painter's smoothing.
int pixelsOf(const QImage &image, const QColor &colour, int tolerance = 0)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                     && std::abs(c.blue() - colour.blue()) <= tolerance;
        }
    return count;
}

// What an SVG document holds: its texts, the stroke colours of its lines,
// and how many raster images are embedded in it.
struct SvgContents
{
    QStringList texts; // as drawn: a line of text may come in runs, split at its spaces or its fonts
    bool Shows(QString text) const
    {
        static const QRegularExpression space(QStringLiteral("\\s"));
        return texts.join(QString()).remove(space).contains(text.remove(space));
    }
    QStringList strokes;
    int images = 0;
    bool wellFormed = false;
};

SvgContents parse(const QByteArray &svg)
{
    SvgContents contents;
    QXmlStreamReader reader(svg);
    QString text;
    int inText = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString stroke = reader.attributes().value(QStringLiteral("stroke")).toString();
            if (!stroke.isEmpty()) // a group's stroke is the pen of what it holds
                contents.strokes.append(stroke.toLower());
            contents.images += reader.name() == QStringLiteral("image");
            if (reader.name() == QStringLiteral("text")) {
                ++inText;
                text.clear();
            }
        } else if (reader.isCharacters() && inText > 0) {
            text += reader.text();
        } else if (reader.isEndElement() && reader.name() == QStringLiteral("text")) {
            --inText;
            contents.texts.append(text.simplified());
        }
    }
    contents.wellFormed = !reader.hasError();
    return contents;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the file dialog once it is open: the test's click does not return until it closes.
void whenFileDialogOpens(std::function<void(QFileDialog *)> answer)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, deadline = QDeadlineTimer(30000)] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog) {
            answer(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    poll->start(5);
}

// Types name into the dialog's box for the file's name, as the user does.
void typeName(QFileDialog *dialog, const QString &name)
{
    auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(box);
    box->setText(name);
}

// A measurements window of one plot and one label.
class Window : public MeasurementsWindowBase
{
public:
    Window()
    {
        Plot = new PlotWidget(QStringLiteral("Средний квадрат смещения"), this);
        setUp(*Plot);
        Label = new QLabel(QStringLiteral("D = 2.0 ± 0.1 px²/проход"), this);
        LayOut({Plot, Label}, QStringLiteral("test-measurements.csv"));
    }
    QString Csv() const override { return {}; }
    PlotWidget *Plot;
    QLabel *Label;
};

// The actions of the context menu open over widget, by their texts, after the right click sent to it.
QMenu *openContextMenu(QWidget *widget, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QStringList textsOf(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(ImageKind)

class ImageExportTest : public QObject
{
    Q_OBJECT

private slots:
    // A plot saved as PNG: the widget's size times the ratio, the curve's
    // colour drawn; at twice the size drawn anew at that resolution, not
    // the screen's picture blown up; the recorded resolution prints it at
    // the size it shows.
    void aPlotAsPng_data()
    {
        QTest::addColumn<ImageKind>("kind");
        QTest::newRow("screen") << ImageKind::Png;
        QTest::newRow("print") << ImageKind::PrintPng;
    }
    void aPlotAsPng()
    {
        QFETCH(ImageKind, kind);
        PlotWidget plot(QStringLiteral("Средний квадрат смещения"));
        setUp(plot);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plot.png"));
        QCOMPARE(WriteImage(&plot, kind, path), QString());
        const QImage image = QImage::fromData(readAll(path), "PNG");
        QVERIFY(!image.isNull());
        const double ratio = kind == ImageKind::PrintPng ? 2 : plot.devicePixelRatioF();
        QCOMPARE(image.size(), plot.size() * ratio);
        QVERIFY2(pixelsOf(image, CurveColour) > 100 * ratio, "the line is drawn");
        QVERIFY(std::abs(image.dotsPerMeterX() / ratio * 0.0254 - plot.logicalDpiX()) < 1);
        if (kind == ImageKind::PrintPng && plot.devicePixelRatioF() == 1) {
            // The title, kept in a picture with the axes for the screen, is drawn anew in finer pixels.
            const QImage screen = QImage::fromData(ImageOf(&plot, ImageKind::Png), "PNG");
            const QRect title = plot.LaidOut().title.toAlignedRect();
            const QRect doubled(title.topLeft() * 2, title.size() * 2);
            QVERIFY(image.copy(doubled).convertToFormat(QImage::Format_RGB32)
                    != screen.copy(title)
                           .scaled(doubled.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                           .convertToFormat(QImage::Format_RGB32));
        }
        // Saving leaves what the screen shows as it was.
        const QImage shown = plot.grab().toImage();
        PlotWidget fresh(QStringLiteral("Средний квадрат смещения"));
        setUp(fresh);
        QCOMPARE(shown, fresh.grab().toImage());
    }

    // A plot saved as SVG: a valid document of the widget's size, drawn as
    // lines in the curves' colours and as text (titles, labels, legend),
    // with no picture of them embedded; drawn back, the line shows.
    void aPlotAsSvg()
    {
        PlotWidget plot(QStringLiteral("Средний квадрат смещения"));
        setUp(plot);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plot.svg"));
        QCOMPARE(WriteImage(&plot, ImageKind::Svg, path), QString());
        const QByteArray svg = readAll(path);
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox(), plot.rect());
        const SvgContents contents = parse(svg);
        QVERIFY(contents.wellFormed);
        for (const QString &text : {QStringLiteral("Средний квадрат смещения"), QStringLiteral("t, проходы"),
                                    QStringLiteral("⟨Δr²⟩, px²"), QStringLiteral("⟨v²⟩t²"), QStringLiteral("10²")})
            QVERIFY2(contents.Shows(text), qPrintable(text + QStringLiteral(" in ") + contents.texts.join(u'|')));
        QVERIFY2(contents.strokes.contains(CurveColour.name()), qPrintable(contents.strokes.join(u' ')));
        QCOMPARE(contents.images, 0);

        QImage drawn(plot.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        renderer.render(&painter);
        painter.end();
        QVERIFY(pixelsOf(drawn, CurveColour, 40) > 100);
        // Cut at the plot's edges: the dashed line leaving through its top stops there.
        const QRect area = plot.LaidOut().plot;
        QVERIFY(pixelsOf(drawn.copy(area.adjusted(1, 1, -1, -1)), DashedColour, 40) > 20);
        QCOMPARE(pixelsOf(drawn.copy(0, 0, drawn.width(), area.top() - 1), DashedColour, 40), 0);
    }

    // The whole window, as PNG and as SVG: its size, its plot and its texts.
    void theWholeWindow()
    {
        Window window;
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage png = QImage::fromData(ImageOf(&window, ImageKind::PrintPng), "PNG");
        QCOMPARE(png.size(), window.size() * 2);
        QVERIFY(pixelsOf(png, CurveColour) > 200);
        const QByteArray svg = ImageOf(&window, ImageKind::Svg);
        QVERIFY(QSvgRenderer(svg).isValid());
        const SvgContents contents = parse(svg);
        for (const QString &text :
             {QStringLiteral("Средний квадрат смещения"), window.Label->text(), window.SaveButton->text()})
            QVERIFY2(contents.Shows(text), qPrintable(text + QStringLiteral(" in ") + contents.texts.join(u'|')));
        QVERIFY(contents.strokes.contains(CurveColour.name()));
    }

    // A file that cannot be written whole is not written at all: under a
    // file-size limit the file already there is kept byte for byte, and the
    // user is told why; into a folder that is not there, nothing is made.
    void aFailedSaveLeavesTheOldFile()
    {
        PlotWidget plot(QStringLiteral("title"));
        setUp(plot);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plot.png"));
        const QByteArray old("an older file");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit lowered = saved;
        lowered.rlim_cur = 512; // a plot's PNG takes some kilobytes
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const QString error = WriteImage(&plot, ImageKind::Png, path);
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(error, QStringLiteral("файл больше, чем разрешено записывать"));
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plot.png")});

        const QString nowhere = dir.filePath(QStringLiteral("no such folder/plot.svg"));
        QVERIFY(!WriteImage(&plot, ImageKind::Svg, nowhere).isEmpty());
        QVERIFY(!QFile::exists(nowhere));
    }

    // A plot's context menu saves it, the format chosen by the dialog's
    // filter, and the window from there too; the window's own menu saves it.
    void theContextMenusSaveThePlotAndTheWindow()
    {
        Window window;
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QTemporaryDir dir;

        QMenu *menu = openContextMenu(window.Plot, window.Plot->LaidOut().plot.center());
        QVERIFY(menu);
        QCOMPARE(textsOf(menu), (QStringList{QStringLiteral("Сохранить изображение…"), QStringLiteral("—"),
                                             QStringLiteral("Сохранить изображение окна…")}));
        const QString plotPath = dir.filePath(QStringLiteral("msd"));
        whenFileDialogOpens([&](QFileDialog *dialog) {
            QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral("Средний квадрат смещения.png")));
            dialog->selectNameFilter(ImageFilters()[2]);
            typeName(dialog, plotPath);
            static_cast<QDialog *>(dialog)->accept(); // as its Save button does
        });
        menu->actions().constFirst()->trigger();
        menu->close();
        const QByteArray svg = readAll(plotPath + QStringLiteral(".svg")); // the filter's suffix added
        QVERIFY(QSvgRenderer(svg).isValid());
        QCOMPARE(QSvgRenderer(svg).viewBox(), window.Plot->rect());

        const QString windowPath = dir.filePath(QStringLiteral("window.png"));
        QMenu *windowMenu = openContextMenu(window.Label, QPoint(2, 2));
        QVERIFY(windowMenu);
        QCOMPARE(textsOf(windowMenu), QStringList{QStringLiteral("Сохранить изображение окна…")});
        whenFileDialogOpens([&](QFileDialog *dialog) {
            QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral("test-measurements.png")));
            dialog->selectNameFilter(ImageFilters()[1]);
            typeName(dialog, windowPath);
            static_cast<QDialog *>(dialog)->accept(); // as its Save button does
        });
        windowMenu->actions().constFirst()->trigger();
        windowMenu->close();
        const QImage png = QImage::fromData(readAll(windowPath), "PNG");
        QCOMPARE(png.size(), window.size() * 2);
    }
};

QTEST_MAIN(ImageExportTest)
#include "imageexport_test.moc"
