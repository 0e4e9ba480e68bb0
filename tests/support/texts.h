#pragma once

#include <QStringList>

#include <initializer_list>

// A list of texts written as UTF-8 literals.
inline QStringList texts(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}
