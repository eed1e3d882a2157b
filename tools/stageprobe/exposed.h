#pragma once
// Runs the event loop until the widget's window is exposed (at most about 10 s).
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <thread>

namespace stageclip {

inline bool waitExposed(QWidget* w)
{
    for (int i = 0; i < 1000; ++i) {
        QWindow* win = w->windowHandle();
        if (win && win->isExposed())
            return true;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace stageclip
