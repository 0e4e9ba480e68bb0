/*
 * Turns the exception a failed step threw into a description, and passes it with the step's line
 * to the reporter.
 */
#include "guard/stepguard.h"

#include "platform/failure.h"

#include <exception>
#include <new>

namespace {

QString describeCurrentException()
{
    try {
        // Rethrows the exception in flight, so this works only inside a catch handler.
        throw;
    } catch (const Failure& failure) {
        return failure.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace

void StepGuard::fail(int line)
{
    // Counted before the reporter check, so failureCount includes failures a reporterless guard
    // skips.
    ++m_failures;
    const QString description = describeCurrentException();
    if (m_reporter)
        m_reporter(line, description);
}
