#pragma once
#include <QString>
#include <stdexcept>

namespace kv8m {

// Failure of the format library (a construction check, a reader or writer refusal).
// Carries the user-facing message as QString so that non-ASCII text survives intact.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

}  // namespace kv8m
