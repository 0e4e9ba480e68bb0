#include "output/epubwriter.h"

#include "join/composedpage.h"

void EpubWriter::open(const QString& path)
{
    m_file.open(path);
    m_styling = {};
}

void EpubWriter::add(const ComposedPage& page, qsizetype part)
{
    m_styling.add(page.pages().at(part));
}

QString EpubWriter::finish(const ComposedPage& page)
{
    EpubBook::write(page, m_styling, m_options, [this](QByteArrayView bytes) { m_file.write(bytes); });
    m_file.commit();
    return {};
}
