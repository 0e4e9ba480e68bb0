/*
 * Keeps the items in one QStringList and maps the list's 1-based positions onto its 0-based
 * indexes, checking each position with requireListPosition first.
 */
#include "urllist/stringlistitems.h"

int StringListItems::count() const
{
    return static_cast<int>(m_texts.size());
}

QString StringListItems::text(int position) const
{
    requireListPosition(position, 1, count());
    return m_texts.at(position - 1);
}

void StringListItems::setText(int position, const QString& text)
{
    requireListPosition(position, 1, count());
    m_texts[position - 1] = text;
}

void StringListItems::add(const QString& text)
{
    m_texts.append(text);
}

void StringListItems::insert(int position, const QString& text)
{
    // insert also accepts count() + 1, which appends: with 3 items, position 4 lands at index 3.
    requireListPosition(position, 1, count() + 1);
    m_texts.insert(position - 1, text);
}

void StringListItems::remove(int position)
{
    requireListPosition(position, 1, count());
    m_texts.removeAt(position - 1);
}

void StringListItems::clear()
{
    m_texts.clear();
}
