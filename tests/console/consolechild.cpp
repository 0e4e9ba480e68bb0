// A child program for the console capture tests: it writes known bytes to chosen streams and
// misbehaves in the ways a real console command can. The first argument picks what it does:
//   cat FILE FD CHUNK     copies FILE to descriptor FD, CHUNK bytes per write (0: all in one write)
//   say [FD TEXT]...      writes each TEXT to its FD, in order
//   fds FD                lists its open descriptors ("N target" lines) on FD
//   args [ARG]...         writes each ARG as "[ARG]" on a line of its own
//   linger                writes its pid, closes its output and stays running for 30 s
//   hang                  writes its pid and stays running for 30 s with its output open
//   forkhold              starts a grandchild that writes its own pid and holds the output for 30 s
//   touch FILE            creates FILE
// Started under the name "ping" it stands in for the system's ping: it appends its arguments, one a
// line, to the file named by QUILTPAGE_FAKE_PING_LOG, and QUILTPAGE_FAKE_PING says what it prints:
// "reply" (one received reply) or "hang" (the header line, then it waits 30 s).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr unsigned lingerSeconds = 30;

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool writeAll(int fd, std::string_view text)
{
    return writeAll(fd, text.data(), text.size());
}

std::string readFile(const char* path)
{
    std::string content;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return content;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, count);
    std::fclose(file);
    return content;
}

void sleepLong()
{
    unsigned left = lingerSeconds;
    while (left > 0)
        left = ::sleep(left);
}

int fakePing(int argc, char** argv)
{
    if (const char* log = std::getenv("QUILTPAGE_FAKE_PING_LOG")) {
        std::string lines;
        for (int i = 1; i < argc; ++i)
            lines.append(argv[i]).append("\n");
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, lines);
            ::close(fd);
        }
    }
    const char* mode = std::getenv("QUILTPAGE_FAKE_PING");
    const std::string_view host = argc > 1 ? argv[argc - 1] : "";
    std::string header = "PING " + std::string(host) + " (127.0.0.1) 56(84) bytes of data.\n";
    if (mode && std::string_view(mode) == "reply") {
        writeAll(STDOUT_FILENO, header + "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.031 ms\n\n--- " +
                                    std::string(host) +
                                    " ping statistics ---\n1 packets transmitted, 1 received, 0% packet loss, "
                                    "time 0ms\nrtt min/avg/max/mdev = 0.031/0.031/0.031/0.000 ms\n");
        return 0;
    }
    if (mode && std::string_view(mode) == "hang") {
        writeAll(STDOUT_FILENO, header);
        sleepLong();
        return 1;
    }
    return 2;
}

std::string pidLine()
{
    return std::to_string(::getpid()) + "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const char* slash = std::strrchr(argv[0], '/');
    if (std::string_view(slash ? slash + 1 : argv[0]) == "ping")
        return fakePing(argc, argv);
    if (argc < 2)
        return 64;
    const std::string_view mode = argv[1];

    if (mode == "cat" && argc == 5) {
        const std::string content = readFile(argv[2]);
        const int fd = std::atoi(argv[3]);
        size_t chunk = std::strtoul(argv[4], nullptr, 10);
        if (chunk == 0)
            chunk = content.size();
        for (size_t at = 0; at < content.size(); at += chunk) {
            if (!writeAll(fd, content.data() + at, std::min(chunk, content.size() - at)))
                return 1;
        }
        return 0;
    }
    if (mode == "say") {
        for (int i = 2; i + 1 < argc; i += 2) {
            if (!writeAll(std::atoi(argv[i]), argv[i + 1]))
                return 1;
        }
        return 0;
    }
    if (mode == "fds" && argc == 3) {
        DIR* dir = ::opendir("/proc/self/fd");
        if (!dir)
            return 1;
        std::string listing;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir))
                continue;
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            listing.append(entry->d_name).append(" ").append(target, length > 0 ? size_t(length) : 0).append("\n");
        }
        ::closedir(dir);
        return writeAll(std::atoi(argv[2]), listing) ? 0 : 1;
    }
    if (mode == "args") {
        std::string lines;
        for (int i = 2; i < argc; ++i)
            lines.append("[").append(argv[i]).append("]\n");
        return writeAll(STDOUT_FILENO, lines) ? 0 : 1;
    }
    if (mode == "linger") {
        writeAll(STDOUT_FILENO, pidLine());
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        sleepLong();
        return 0;
    }
    if (mode == "hang") {
        writeAll(STDOUT_FILENO, pidLine());
        sleepLong();
        return 0;
    }
    if (mode == "forkhold") {
        const pid_t pid = ::fork();
        if (pid < 0)
            return 1;
        if (pid == 0) {
            writeAll(STDOUT_FILENO, pidLine());
            sleepLong();
            _exit(0);
        }
        return 0;
    }
    if (mode == "touch" && argc == 3) {
        const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
    }
    return 64;
}
