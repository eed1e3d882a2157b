/*
 * Tests three Qt input helpers without opening a window. One maps Qt keys to osgGA key codes, one
 * forwards Qt key events into an osgGA event queue, and one holds back certain Qt events, letting
 * a later event cancel an earlier one.
 */
#include "stage/stageview/qt_input.h"

#include <osgGA/EventQueue>

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

using StageView::DeferredEventQueue;
using StageView::QtEventForwarder;
using StageView::QtKeyTable;
using GEA = osgGA::GUIEventAdapter;

struct KeyCase {
    int qtKey;
    const char* text;
    int osgKey;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, Maps)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(QtKeyTable::remapKey(c.qtKey, QString::fromLatin1(c.text)), c.osgKey);
}

// Some keys map without any text, such as Key_hyphen to '-'. For letters the text decides: Key_F
// with "f" gives 'f', although the Qt key code itself is that of 'F'. Unknown keys without text
// give 0. Key_Enter is the keypad key and Key_Return the main one.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyCase{Qt::Key_Enter, "", GEA::KEY_KP_Enter}, KeyCase{Qt::Key_Return, "\r", GEA::KEY_Return},
                      KeyCase{Qt::Key_division, "", GEA::KEY_KP_Divide},
                      KeyCase{Qt::Key_multiply, "", GEA::KEY_KP_Multiply},
                      KeyCase{Qt::Key_Escape, "", GEA::KEY_Escape}, KeyCase{Qt::Key_F12, "", GEA::KEY_F12},
                      KeyCase{Qt::Key_hyphen, "", '-'}, KeyCase{Qt::Key_Minus, "-", '-'},
                      KeyCase{Qt::Key_Space, " ", GEA::KEY_Space}, KeyCase{Qt::Key_Insert, "", GEA::KEY_KP_Insert},
                      KeyCase{Qt::Key_F, "f", 'f'}, KeyCase{Qt::Key_unknown, "", 0},
                      KeyCase{Qt::Key_Launch0, "", 0}));

TEST(QtInput, AutoRepeatedReleaseIsIgnored)
{
    osg::ref_ptr<osgGA::EventQueue> q = new osgGA::EventQueue;
    // The last argument marks auto-repeat. Qt sends repeated releases while a key is held down,
    // and forwarding them would make the key look released too early.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f", true);
    EXPECT_FALSE(QtEventForwarder::keyRelease(q.get(), repeated));
    EXPECT_TRUE(q->empty());
    QKeyEvent real(QEvent::KeyRelease, Qt::Key_F, Qt::ShiftModifier, "F", false);
    EXPECT_TRUE(QtEventForwarder::keyRelease(q.get(), real));
    osgGA::EventQueue::Events events;
    q->takeEvents(events);
    ASSERT_EQ(events.size(), 1u);
    const GEA* ea = events.front()->asGUIEventAdapter();
    EXPECT_EQ(ea->getEventType(), GEA::KEYUP);
    EXPECT_EQ(ea->getKey(), 'F');
    EXPECT_EQ(ea->getModKeyMask(), unsigned(GEA::MODKEY_SHIFT));
}

TEST(QtInput, ModifiersAndButtons)
{
    // Three modifiers go in and two bits come out: Meta adds nothing to the mask.
    EXPECT_EQ(QtEventForwarder::modKeyMask(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
              unsigned(GEA::MODKEY_CTRL | GEA::MODKEY_ALT));
    EXPECT_EQ(QtEventForwarder::buttonOf(Qt::LeftButton), 1);
    EXPECT_EQ(QtEventForwarder::buttonOf(Qt::MiddleButton), 2);
    EXPECT_EQ(QtEventForwarder::buttonOf(Qt::RightButton), 3);
    EXPECT_EQ(QtEventForwarder::buttonOf(Qt::BackButton), 0);
}

TEST(DeferredEvents, ShowThenHideDeliversOnlyHide)
{
    DeferredEventQueue q;
    // The Hide removes the Show that is still waiting.
    q.enqueue(QEvent::Show);
    q.enqueue(QEvent::Hide);
    EXPECT_EQ(q.takeAll(), std::vector<QEvent::Type>{QEvent::Hide});
    // The second ParentChange does not add another entry, and the final Show removes the Hide,
    // which leaves ParentChange and Show. The earlier Hide is absent because takeAll emptied the
    // queue.
    q.enqueue(QEvent::ParentChange);
    q.enqueue(QEvent::Hide);
    q.enqueue(QEvent::ParentChange);
    q.enqueue(QEvent::Show);
    EXPECT_EQ(q.takeAll(), (std::vector<QEvent::Type>{QEvent::ParentChange, QEvent::Show}));
    EXPECT_EQ(q.size(), 0);
    EXPECT_TRUE(DeferredEventQueue::isDeferred(QEvent::ParentChange));
    EXPECT_FALSE(DeferredEventQueue::isDeferred(QEvent::Resize));
}

}  // namespace
