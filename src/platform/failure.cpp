/*
 * Builds the program's exception, keeping a UTF-8 copy of the description for what(), and maps a
 * system errno to a failure number.
 */
#include "platform/failure.h"

#include <cerrno>
#include <utility>

// m_what is built from m_description, which is declared before it and so is already set.
Failure::Failure(int number, QString description)
    : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

Failure::Number Failure::numberForError(int error)
{
    switch (error) {
    case ENOENT:
        return FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return PermissionDenied;
    default:
        return PathAccess;
    }
}
