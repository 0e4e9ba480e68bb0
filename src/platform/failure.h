#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one exception type of the program: a failing step, with a number and a description worded by
// the facility that failed. Guarded handlers turn it into the error report.
class Failure : public std::exception
{
public:
    // Numbers follow the classic runtime error numbers, so a report reads the same everywhere.
    enum Number : int
    {
        InvalidArgument = 5,
        Overflow = 6,
        DivisionByZero = 11,
        FileNotFound = 53,
        PermissionDenied = 70,
        PathAccess = 75,
        ObjectMissing = 91,
        IndexOutOfBounds = 35600,
        BrowserFailure = 50000,
        BrowserTimeout = 50001,
        PageLoadFailed = 50002,
        PageLost = 50003, // with the browser or renderer that held it: loading it again may work
        PageChallenged = 50004, // the site showed a check of the browser that did not pass
    };

    Failure(int number, QString description);

    // The number for a failure that the system reported with this errno.
    static Number numberForError(int error);

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};
