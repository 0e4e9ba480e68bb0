/*
 * Reads the paper width of the user's LC_PAPER locale, taking 216 mm as Letter and anything else
 * as A4.
 */
#include "platform/paper.h"

#include <clocale>
#include <cstdint>
#include <string>

#include <langinfo.h>

Paper localePaper()
{
#ifdef _NL_PAPER_WIDTH
    // The locale's paper, in millimetres: Letter is 216 by 279, A4 210 by 297.
    const std::string previous = std::setlocale(LC_PAPER, nullptr);
    // The user's paper locale is set only for this query, and the previous one is restored
    // afterwards.
    std::setlocale(LC_PAPER, "");
    // For this item, nl_langinfo carries the width as an integer in the pointer's value rather
    // than as text.
    const bool letter = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_WIDTH))) == 216;
    std::setlocale(LC_PAPER, previous.c_str());
    return letter ? Paper::Letter : Paper::A4;
#else
    // Without the glibc paper query, A4 is assumed.
    return Paper::A4;
#endif
}
