/*
 * Checks a list position against an inclusive range, throwing the list's failure outside it.
 */
#include "platform/listitems.h"

void requireListPosition(int position, int first, int last)
{
    if (position < first || position > last)
        throw Failure(Failure::IndexOutOfBounds, QStringLiteral("Index out of bounds"));
}
