#include "join/composedpagefile.h"

#include "platform/failure.h"

#include <QRegularExpression>

namespace {

QString describe(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, reason);
}

} // namespace

void ComposedPageFile::open(const QString& path)
{
    m_written = false;
    m_file.emplace(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString reason = m_file->errorString();
        m_file.reset();
        throw Failure(Failure::PathAccess, describe(QStringLiteral("Cannot create"), path, reason));
    }
}

void ComposedPageFile::write(const QString& outerHtml)
{
    if (!m_file)
        throw Failure(Failure::PathAccess, QStringLiteral("No output file is open"));
    const QByteArray bytes = contents(outerHtml);
    if (m_file->write(bytes) != bytes.size())
        throw Failure(Failure::PathAccess,
                      describe(QStringLiteral("Cannot write"), m_file->fileName(), m_file->errorString()));
    m_written = true;
}

void ComposedPageFile::close()
{
    if (!m_file)
        return;
    if (!m_written)
        m_file->cancelWriting();
    const bool saved = m_file->commit();
    const QString path = m_file->fileName();
    const QString reason = m_file->errorString();
    const bool wanted = m_written;
    m_file.reset();
    m_written = false;
    if (wanted && !saved)
        throw Failure(Failure::PathAccess, describe(QStringLiteral("Cannot save"), path, reason));
}

QByteArray ComposedPageFile::contents(const QString& outerHtml)
{
    // The file is UTF-8; without a declaration a viewer would read it in a legacy encoding.
    static const QRegularExpression headStart(QStringLiteral("^\\s*<html\\b[^>]*>\\s*<head\\b[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString declaration = QStringLiteral("<meta charset=\"utf-8\">");
    QString page = outerHtml;
    const QRegularExpressionMatch match = headStart.match(page);
    page.insert(match.hasMatch() ? match.capturedEnd() : 0, declaration);
    page += QStringLiteral("\r\n");
    return page.toUtf8();
}
