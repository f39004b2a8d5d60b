#include "watersim/application.h"
#include "watersim/unit1.h"

int main(int argc, char *argv[])
{
    if (!ReportingApplication::DisplayAvailable("watersim"))
        return 1;
    watersim::Application app(argc, argv);
    watersim::TForm1 Form1;
    app.ShowMainWindow(Form1, Qt::AlignLeft | Qt::AlignTop); // where its controls are
    return app.exec();
}
