#include "watersim/application.h"
#include "watersim/unit1.h"

int main(int argc, char *argv[])
{
    if (!ReportingApplication::DisplayAvailable("watersim"))
        return 1;
    watersim::Application app(argc, argv);
    watersim::TForm1 Form1;
    Form1.show();
    return app.exec();
}
