#pragma once

#include "base/OffThread.h"

#include <QString>

#include <chrono>
#include <functional>

class QDialog;

namespace tk {

// Waits for work that runs on another thread while the windows go on
// repainting and answering screen readers. The operator's input to the
// windows is held back meanwhile, so that nothing else starts; after a short
// delay a small modal box says what is happening, with "中止" to give up.
// finished(wait) says whether the work is done, waiting at most wait.
OffThread::Outcome WaitWithProgress(const std::function<bool(std::chrono::milliseconds)> &finished,
                                    std::chrono::steady_clock::time_point deadline, const QString &activity);

// How long a wait goes on before its box is shown.
inline constexpr std::chrono::milliseconds ProgressDelay{500};

// The box while it is shown (tests press its button); nullptr otherwise.
QDialog *ProgressBox();

} // namespace tk
