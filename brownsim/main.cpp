#include "brownsim/application.h"
#include "brownsim/unit1.h"

int main(int argc, char *argv[])
{
    if (!ReportingApplication::DisplayAvailable("brownsim"))
        return 1;
    brownsim::Application app(argc, argv);
    brownsim::TForm1 Form1;
    app.ShowMainWindow(Form1, Qt::AlignRight | Qt::AlignTop); // where its controls are
    return app.exec();
}
