#pragma once

#include <QString>

#include <chrono>
#include <functional>

class EventQueue;
class MessageBoxes;

namespace Main {

// The public host whose echo reply tells that the machine is online: Google's public name server,
// which answers echo requests from anywhere and whose name needs a working name lookup too.
inline QString onlineCheckHost()
{
    return QStringLiteral("dns.google");
}

// How long the whole check may take, name lookup included, before ping is stopped and the machine
// counts as offline. ping itself waits two seconds for the reply; a slow name server must not hold
// up start-up beyond this.
inline constexpr std::chrono::milliseconds onlineCheckLimit{4000};

// Runs one ping of onlineCheckHost() through capture (which returns the command's standard output)
// and, unless a reply line is in it, shows the warning "You must be online to use this software
// accurately." once, without icon, under the application's title. An empty output counts as
// offline. Returns when the check is over (after the user has closed the warning). A failure of
// capture reaches the caller unchanged.
void CheckOnline(MessageBoxes& boxes, const std::function<QString(const QString& commandLine)>& capture);

// The same with the system's ping run by CmdOutput::CaptureConsoleOutput, stopped after limit.
void CheckOnline(MessageBoxes& boxes, EventQueue& events, std::chrono::milliseconds limit = onlineCheckLimit);

} // namespace Main
