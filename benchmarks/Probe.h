#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <utility>

inline double BootClockMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Milliseconds since the kernel started this process, so loading the
// libraries counts. The kernel keeps the start in clock ticks (10 ms here).
inline double MillisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Field 22 (starttime) counts clock ticks since boot; fields after the
    // command name's closing parenthesis are plain numbers.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    return BootClockMilliseconds() - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline long PeakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Reports at the first paint of the window once `ready` holds (by default at
// once): for the editing screen, once it has been filled on its activation,
// so that the figure is the time until the operator sees the filled screen.
class FirstPaintReporter : public QObject {
  public:
    FirstPaintReporter(QObject *parent, std::function<bool()> ready)
        : QObject(parent), m_ready(std::move(ready)) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_done && m_ready()) {
            m_done = true;
            // Report after this paint (the window's children included) has
            // finished: "<ms since process start> <peak resident KiB> <boot
            // clock ms>". A launcher that reads the boot clock just before
            // starting the process gets the start-up time to the microsecond.
            QTimer::singleShot(0, [] {
                std::printf("%.1f %ld %.3f\n", MillisecondsSinceProcessStart(), PeakResidentKiB(),
                            BootClockMilliseconds());
                std::fflush(stdout);
                // Held, so that tools/resident_pages.py can read which pages are in memory.
                if (std::getenv("PROBE_HOLD"))
                    sleep(5);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<bool()> m_ready;
    bool m_done = false;
};

inline void ReportAtFirstPaint(
    QWidget &window, std::function<bool()> ready = [] { return true; }) {
    window.installEventFilter(new FirstPaintReporter(&window, std::move(ready)));
}
