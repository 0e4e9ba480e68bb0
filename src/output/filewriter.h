#pragma once

#include "join/composedpage.h"
#include "join/outputwriter.h"
#include "output/outputfile.h"
#include "output/pagestyling.h"

// What every writer does with its file and the pages' styles: opens the file (the styling starts
// afresh), takes the styles of each part as it is added, and leaves the file as it was when
// discarded. A writer of a kind writes the file at its finish, and commits it.
class FileWriter : public OutputWriter
{
public:
    void open(const QString& path) override
    {
        m_file.open(path);
        m_styling = {};
    }
    void add(const ComposedPage& page, qsizetype part) override { m_styling.add(page.pages().at(part)); }
    void discard() override { m_file.discard(); }

protected:
    OutputFile m_file;
    PageStyling m_styling;
};
