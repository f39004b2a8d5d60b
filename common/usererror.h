#pragma once

#include <stdexcept>
#include <string>

/// A failure the user caused and is shown: bad text in a box. message() is
/// the full text, including any NUL characters the box held, which what()
/// would cut short.
class UserError : public std::runtime_error
{
public:
    explicit UserError(std::string message)
        : std::runtime_error(message),
          m_message(std::move(message))
    {}
    const std::string &message() const { return m_message; }

private:
    std::string m_message;
};
