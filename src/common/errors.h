#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace ombrine {

// Carries the complete sentence shown to the writer. Storage, validation and
// protocol failures throw it; only the GUI layer turns it into a dialog.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const std::string &message) : std::runtime_error(message) {}
    explicit UserError(const char *message) : std::runtime_error(message) {}
    explicit UserError(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};

// Text of any exception, for the places where a failure must become a status
// line rather than escape (worker tasks, last-resort handlers).
QString error_text(const std::exception &error);

} // namespace ombrine
