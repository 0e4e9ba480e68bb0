#pragma once

#include "cli/joincommand.h"
#include "platform/chromium/chromiumbrowser.h"
#include "platform/chromium/chromiumprinter.h"
#include "platform/chromium/chromiumview.h"
#include "platform/qt/qteventqueue.h"

#include "support/files.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

#include <cstdio>
#include <memory>

// The options of the tests' browsers: no host name resolves but localhost.
inline ChromiumBrowser::Options loopbackOptions()
{
    ChromiumBrowser::Options options;
    options.loopbackOnly = true;
    return options;
}

// quiltpage-join's run in this process, on a browser of the test's: its exit status and what it
// printed.
struct JoinedInProcess
{
    int status = -1;
    QString printed;
    QStringList listed = {}; // the pages a dry run printed
};


inline JoinedInProcess joinInProcess(const JoinCommand::Arguments& arguments,
                                     const std::shared_ptr<ChromiumBrowser>& browser)
{
    QtEventQueue events;
    std::FILE* err = std::tmpfile();
    std::FILE* out = std::tmpfile();
    if (!err || !out)
        return {};
    JoinedInProcess result;
    result.status = JoinCommand::run(arguments,
                                     {[&browser] { return std::make_unique<ChromiumView>(browser); },
                                      [&browser] { return std::make_unique<ChromiumPrinter>(browser); }, events,
                                      [&browser](const Cookies& cookies) { browser->setCookies(cookies); }},
                                     err, false, out);
    result.printed = QString::fromUtf8(readBack(err));
    result.listed = QString::fromUtf8(readBack(out)).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

// A join whose output cannot be written whole (a write beyond 1000 bytes fails) fails its step,
// says why, and leaves the old file at the output's path as it was, and nothing beside it.
inline void checkAFileThatCannotBeWrittenKeepsTheOldOne(const JoinCommand::Arguments& arguments,
                                                        const std::shared_ptr<ChromiumBrowser>& browser)
{
    writeFile(arguments.output, "the old file");
    const FileSizeLimit limit(1000);
    QVERIFY(limit.isSet());
    const auto [status, printed, listed] = joinInProcess(arguments, browser);
    QCOMPARE(status, int(JoinCommand::StepFailed));
    QVERIFY2(printed.contains(QStringLiteral("File too large")), qPrintable(printed));
    QCOMPARE(readFile(arguments.output), QByteArray("the old file"));
    const QFileInfo output(arguments.output);
    QCOMPARE(output.dir().entryList({output.fileName() + u'*'}, QDir::Files), QStringList{output.fileName()});
}
