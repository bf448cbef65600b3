#include "app/CommandProcess.h"

#include "app/CommandSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CommandLine {
namespace {

bool WriteAll(int fd, const char *data, ssize_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, std::size_t(size));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= done;
    }
    return true;
}

// Passes on what is in from now; false at its end (or when it has nothing,
// for a non-blocking read).
bool Relay(int from, int to) {
    char buffer[4096];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return true;
    if (got <= 0)
        return false;
    WriteAll(to, buffer, got);
    return true;
}

[[noreturn]] void RunChild(const std::function<int()> &command, int out, int err, int status) {
    // The caller's standard input stays with the program, not with a child that may hang.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0)
        ::dup2(nothing, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    const int code = command();
    Out().flush();
    Err().flush();
    std::fflush(nullptr);
    // Every message is in its pipe before the status is: the program passes them on first.
    const unsigned char byte = static_cast<unsigned char>(code);
    WriteAll(status, reinterpret_cast<const char *>(&byte), 1);
    // Nothing of the process is torn down: a worker stuck on the medium stays as it is.
    ::_exit(code);
}

} // namespace

int RunCommandProcess(const std::function<int()> &command) {
    int out[2], err[2], status[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0)
        return command();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return command();
    if (child == 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::close(status[0]);
        RunChild(command, out[1], err[1], status[1]);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(status[1]);
    // A reader that went away must not end the program before it says its status.
    ::signal(SIGPIPE, SIG_IGN);
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {status[0], POLLIN, 0}};
    int code = -1;
    while (code < 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 &&
                !Relay(fds[i].fd, i == 0 ? STDOUT_FILENO : STDERR_FILENO))
                fds[i].fd = -1; // at its end: poll skips it
        }
        if (fds[2].revents != 0) {
            unsigned char byte = 0;
            const ssize_t got = ::read(status[0], &byte, 1);
            if (got == 1)
                code = byte;
            else if (got == 0)
                break; // the child ended without a status (a crash)
        }
    }
    // What the child wrote before its status is already in the pipes.
    for (int i = 0; i < 2; ++i) {
        const int fd = i == 0 ? out[0] : err[0];
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        while (Relay(fd, i == 0 ? STDOUT_FILENO : STDERR_FILENO)) {
        }
    }
    if (code < 0) {
        int waited = 0;
        if (::waitpid(child, &waited, 0) == child && WIFSIGNALED(waited))
            code = 128 + WTERMSIG(waited);
        else
            code = Unreadable;
    } else {
        // Reaped now when it has ended; else init adopts it once the program exits.
        ::waitpid(child, nullptr, WNOHANG);
    }
    return code;
}

} // namespace CommandLine
