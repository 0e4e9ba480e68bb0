#include "output/htmlwriter.h"

#include "join/composedpage.h"
#include "output/htmldocument.h"

void HtmlWriter::open(const QString& path)
{
    m_file.open(path);
    m_styling = {};
}

void HtmlWriter::add(const ComposedPage& page, qsizetype part)
{
    m_styling.add(page.pages().at(part));
}

QString HtmlWriter::finish(const ComposedPage& page)
{
    HtmlDocument::write([this](QStringView text) { m_file.write(text.toUtf8()); }, page, m_styling, true, 0,
                        page.parts().size());
    m_file.commit();
    return {};
}
