/*
 * Streams the whole document, contents list included, as UTF-8 into the output file, then commits
 * it.
 */
#include "output/htmlwriter.h"

#include "output/htmldocument.h"

QString HtmlWriter::finish(const ComposedPage& page)
{
    HtmlDocument::write([this](QStringView text) { m_file.write(text.toUtf8()); }, page, m_styling, true, 0,
                        page.parts().size());
    m_file.commit();
    return {};
}
