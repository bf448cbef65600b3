#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs work in a child process and returns what it reports. prepare runs in
// the child first; nothing comes back when it returns false, when the child
// cannot be started, or when it does not exit normally.
inline std::optional<QByteArray> RunInChild(const std::function<bool()> &prepare,
                                            const std::function<QByteArray()> &work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray report = prepare() ? work() : QByteArray("<not prepared>");
        [[maybe_unused]] const auto written = ::write(channel[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, count);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || report == "<not prepared>")
        return std::nullopt;
    return report;
}

// Permissions do not stop root: the child gives up root's rights first.
inline bool DropRootRights() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}
