#pragma once

#include "common/reportingapplication.h"

namespace brownsim {

/// The application object: reports a handler's exception in a message box
/// with a single OK, after which the event loop carries on.
class Application : public ReportingApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    /// The box's text: message, with a full stop when its last character sorts after ".".
    static QString ReportText(const std::string &message);
    /// The box's title for an executable's file name: cut at its first dot,
    /// lower case after the first character.
    static QString ReportTitle(const QString &executableName);

    /// Shows message as plain text, never as markup, and waits for the answer.
    void HandleException(const std::string &message) override;
};

} // namespace brownsim
