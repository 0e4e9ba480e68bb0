/*
 * Streams the book's bytes into the output file, then commits it.
 */
#include "output/epubwriter.h"

QString EpubWriter::finish(const ComposedPage& page)
{
    EpubBook::write(page, m_styling, m_options, [this](QByteArrayView bytes) { m_file.write(bytes); });
    m_file.commit();
    return {};
}
