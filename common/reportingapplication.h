#pragma once

#include "common/programicon.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QObject>

#include <exception>
#include <memory>
#include <string>

/// The application object: reports an exception that escaped an event handler
/// in the program's own dialog, then the event loop carries on. Its windows
/// show the program's icon and belong to its desktop entry.
class ReportingApplication : public QApplication
{
    Q_OBJECT

public:
    /// desktopFileName: the desktop entry's name without ".desktop". The
    /// toolkit's texts are in Russian where its translation is installed.
    ReportingApplication(int &argc, char **argv, const QString &desktopFileName, const IconDesign &icon);

    /// Shows the report of error to the user; returns when it is dismissed.
    virtual void HandleException(const std::string &message) = 0;

    /// Passes the exception being handled to the running application's report.
    static void ReportException(std::exception_ptr error);

    /// The executable's file name without its folder.
    static QString ExecutableName();

    /// Call before creating the application, with main()'s arguments: guards
    /// the start-up as GuardStartup() (common/startupguard.h) says.
    static bool DisplayAvailable(const char *program, int argc, char **argv);

    /// Shows the main window once the display can show it: placed at its
    /// position where it fits the screen's available area, otherwise moved so
    /// that as much as possible shows, the edges named in controls (where its
    /// controls are) first. Returns once the window is on the screen. A
    /// display that cannot show it (colour depth below 15 bits, a scale
    /// factor that is not positive or makes the window less than 8 device
    /// pixels wide or high or more than 4 times the whole desktop, a window
    /// still not shown after ShowTimeoutMs) ends the program with one line
    /// on standard error and exit code 1; so does, later, the window's
    /// destruction by another X client.
    void ShowMainWindow(QWidget &window, Qt::Alignment controls);

    /// True when a screen of depth bits per pixel can show the windows'
    /// colours, as ShowMainWindow requires: 15 bits (5 per channel) and more.
    static bool DepthDrawable(int depth) { return depth >= 15; }

    /// Where ShowMainWindow places a window: FitOnScreen() of common/windowplacement.h.
    static QPoint FitOnScreen(const QRect &window, const QRect &available, Qt::Alignment controls);

    /// Where a second window goes beside the main one: PlaceBeside() of common/windowplacement.h.
    static QRect PlaceBeside(const QRect &main, const QRect &drawing, QSize preferred, QSize minimum,
                             const QRect &available);

    /// Installs the toolkit's own translation into the programs' language
    /// (Russian, as their windows are) from folder, so that its dialogs and
    /// buttons speak it too. False, without a word, where folder has none.
    bool LoadToolkitTranslation(const QString &folder);

    static constexpr int ShowTimeoutMs = 30000;

private:
    std::unique_ptr<QAbstractNativeEventFilter> m_destroyedWindowWatch;
};

/// Connects signal of sender to form's handler. An exception escaping the
/// handler is caught here, before it can unwind through the toolkit, and
/// goes to the application's report.
template <typename Sender, typename Signal, typename Form>
void BindHandler(Sender *sender, Signal signal, Form *form, void (Form::*handler)())
{
    QObject::connect(sender, signal, form, [form, handler] {
        std::exception_ptr error;
        try {
            (form->*handler)();
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            ReportingApplication::ReportException(error);
    });
}
