#include "watersim/application.h"

#include "watersim/icon.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace watersim {

Application::Application(int &argc, char **argv)
    : ReportingApplication(argc, argv, QStringLiteral("org.particlesims.watersim"), Icon())
{}

QString Application::ReportText(const std::string &message)
{
    // The message is read as UTF-8 and should lack a final full stop, since one is added here.
    return QString::fromStdString(message)
           + QStringLiteral(".\n\nPress Ok to ignore and risk data corruption.\nPress Cancel to kill the program.");
}

// Only the last suffix is dropped: "a.b.exe" gives "a.b".
QString Application::ReportTitle() { return QFileInfo(ExecutableName()).completeBaseName(); }

void Application::HandleException(const std::string &message)
{
    QMessageBox box(QMessageBox::Critical, ReportTitle(), ReportText(message), QMessageBox::Ok | QMessageBox::Cancel);
    // The text names the buttons: they keep those names in the toolkit's Russian.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setTextFormat(Qt::PlainText); // the message quotes what the user typed, tags and all
    if (box.exec() == QMessageBox::Cancel)
        QCoreApplication::exit(0);
}

} // namespace watersim
