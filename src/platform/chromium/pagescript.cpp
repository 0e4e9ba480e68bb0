/*
 * Loads the page scripts from the program's resources once, with their include lines replaced by
 * the included files, and hands them out by PageScript. scriptFile reads one file from the scripts
 * resource directory. withIncludes splices includes in recursively. pageScriptSource builds the
 * table of all fourteen scripts on its first call and keeps it for the life of the program.
 */
#include "platform/chromium/pagechannel.h"

#include <QFile>
#include <QRegularExpression>

#include <array>

namespace {

QString scriptFile(const QString& name)
{
    QFile source(QStringLiteral(":/chromium/scripts/") + name);
    const bool opened = source.open(QIODevice::ReadOnly);
    Q_ASSERT(opened);
    Q_UNUSED(opened);
    return QString::fromUtf8(source.readAll());
}

// A script with the files it includes ("// @include NAME" on a line of its own) put in, and theirs.
QString withIncludes(const QString& script)
{
    // The anchors and MultilineOption make only a whole line match, so an include written inside
    // other code is left as it stands. The name takes letters, digits, underscores, dots and
    // slashes.
    static const QRegularExpression include(QStringLiteral("^[ \\t]*// @include ([\\w./]+)$"),
                                            QRegularExpression::MultilineOption);
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : include.globalMatch(script)) {
        // Copies the text between the previous match's end and this match's start. For example,
        // with one include line spanning 10 to 30, characters 0 to 9 are copied, then the included
        // text, and copying resumes at 30.
        result += QStringView(script).sliced(copied, match.capturedStart() - copied);
        result += withIncludes(scriptFile(match.captured(1)));
        copied = match.capturedEnd();
    }
    return result + QStringView(script).sliced(copied);
}

} // namespace

const QString& pageScriptSource(PageScript script)
{
    // In the order of PageScript.
    static const std::array<QString, 14> sources = [] {
        const std::array<const char*, 14> files = {
            "bodymarkup.js", "links.js",      "readystate.js",  "revealmeasures.js", "revealframes.js",
            "scrollto.js",   "printready.js", "printlayout.js", "pagestyles.js",     "printlinks.js",
            "missingpages.js", "fetchbytes.js", "unchangedpages.js", "challenge.js"};
        std::array<QString, 14> loaded;
        for (size_t i = 0; i < files.size(); ++i)
            loaded.at(i) = withIncludes(scriptFile(QLatin1String(files.at(i))));
        return loaded;
    }();
    // The enum's value is the index into the table, so PageScript and the file list must stay in
    // the same order.
    return sources.at(static_cast<size_t>(script));
}
