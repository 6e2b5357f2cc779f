#include "support/eventloop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace tv::test {

void ensure_application()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    ensure_application();
    const QDeadlineTimer deadline(limit);
    // Wakes the loop now and then, so that a condition set without an event of its own (a
    // flag of another thread) is seen, and the deadline is kept, without spinning.
    QTimer heartbeat;
    heartbeat.start(std::chrono::milliseconds(5));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pump(std::chrono::milliseconds span)
{
    wait_until([] { return false; }, span);
}

}
