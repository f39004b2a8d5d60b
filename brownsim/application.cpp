/*
 * Turns an exception's message into a critical message box, whose title and text come from two
 * static helpers that depend only on their arguments.
 */
#include "brownsim/application.h"

#include "brownsim/icon.h"

#include <QMessageBox>

namespace brownsim {

Application::Application(int &argc, char **argv)
    : ReportingApplication(argc, argv, QStringLiteral("org.particlesims.brownsim"), Icon())
{}

QString Application::ReportText(const std::string &message)
{
    QString text = QString::fromStdString(message);
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

QString Application::ReportTitle(const QString &executableName)
{
    // "brownSim.v2.exe" gives "brownSim", then "brownsim"; a name without a dot is kept whole.
    const QString name = executableName.section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

void Application::HandleException(const std::string &message)
{
    QMessageBox box(QMessageBox::Critical, ReportTitle(ExecutableName()), ReportText(message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // the message quotes what the user typed, tags and all
    // exec() runs a nested event loop, so timers and repaints still arrive while the box is open.
    box.exec();
}

} // namespace brownsim
