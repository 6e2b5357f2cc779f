#pragma once

#include <chrono>
#include <functional>

namespace tv::test {

// The application object Qt's event loop, timers and SQL drivers need: a plain core
// application, made on first use unless one exists already (the ui tests make a widget
// application first).
void ensure_application();

// Turns the event loop until `condition` holds; false when `limit` passes first. The limit
// only guards against a hang (tests run under sanitizers on busy machines), so it is
// generous and never a speed check.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::minutes(1));

// Turns the event loop for `span`. Only for checks that something does NOT happen:
// anything that should happen is waited for with wait_until.
void pump(std::chrono::milliseconds span);

}
