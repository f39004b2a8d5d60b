#pragma once

#include "common/reportingapplication.h"

namespace watersim {

/// The application object: reports a handler's exception in an error dialog
/// that offers to carry on (OK) or to end the program (Cancel).
class Application : public ReportingApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    /// The dialog's text for message.
    static QString ReportText(const std::string &message);
    /// The dialog's title: the executable's name without its extension.
    static QString ReportTitle();

    /// Shows message as plain text, never as markup, and waits for the answer.
    void HandleException(const std::string &message) override;
};

} // namespace watersim
