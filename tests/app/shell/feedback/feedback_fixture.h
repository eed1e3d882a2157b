#pragma once
// The shell context as the feedback widgets' tests use it.
#include "tests/support/shell/shellfixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace feedbacktest {

// The shell context with real boxes, in a window of 800x600.
class FeedbackFixture : public vstest::ShellFixture
{
protected:
    FeedbackFixture()
        : ShellFixture(false)
    {}
    void SetUp() override
    {
        ShellFixture::SetUp();
        window->resize(800, 600);
    }

    static void doubleClick(QWidget* w, QPoint pos = QPoint(20, 8))
    {
        QMouseEvent ev(QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
};

} // namespace feedbacktest
