#pragma once

#include "platform/failure.h"

#include <QString>

// The items of an ordered list of texts, addressed by 1-based positions. Every call returns at
// once. A position outside the stated range throws Failure (IndexOutOfBounds) and changes nothing.
class ListItems
{
public:
    ListItems() = default;
    ListItems(const ListItems&) = delete;
    ListItems& operator=(const ListItems&) = delete;
    virtual ~ListItems() = default;

    virtual int count() const = 0;
    virtual QString text(int position) const = 0;                // 1 to count
    virtual void setText(int position, const QString& text) = 0; // 1 to count
    virtual void add(const QString& text) = 0;                   // appends at count + 1
    virtual void insert(int position, const QString& text) = 0;  // 1 to count + 1
    virtual void remove(int position) = 0;                       // 1 to count
    virtual void clear() = 0;
};

// Throws the list's failure unless first <= position <= last.
void requireListPosition(int position, int first, int last);
