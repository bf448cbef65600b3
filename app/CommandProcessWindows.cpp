#include "app/CommandProcess.h"

#include "app/CommandSupport.h"
#include "base/OffThread.h"

#include <cstdio>
#include <cstdlib>

namespace CommandLine {

int RunCommandProcess(const std::function<int()> &command) {
    const int status = command();
    Out().flush();
    Err().flush();
    // A worker still held by the medium must not keep the process alive.
    if (OffThread::RunningWorkers() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace CommandLine
