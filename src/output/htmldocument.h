#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <functional>

class ComposedPage;
class PageStyling;

// The joined page as one HTML document, or a document of some of its parts (to print each alone):
// the composed page's root-element markup, its encoding declared and a policy that runs none of its
// scripts put first in its head, the pages' styles (see PageStyling), and a final CR LF.
namespace HtmlDocument {

enum class Medium
{
    Screen,
    Print // what a reader can open (<details>) shows open
};

// Hands the text of a document of the parts [first, end), after the contents list when asked (and
// there is one), over in pieces, so that a long page is never copied whole. The styling holds the
// styles of at least those parts' pages.
void write(const std::function<void(QStringView)>& put, const ComposedPage& page, const PageStyling& styling,
           bool contents, qsizetype first, qsizetype end, Medium medium = Medium::Screen);

// The UTF-8 bytes of the whole document, without a byte-order mark.
QByteArray bytes(const ComposedPage& page, const PageStyling& styling);

} // namespace HtmlDocument
