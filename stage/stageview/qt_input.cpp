/*
 * Translates Qt keys, modifiers and buttons into OpenSceneGraph values, and holds event types back
 * for later delivery. For a key event the modifier mask goes into the event queue's current state
 * first and the translated key is queued second, so the new event carries the right mask.
 * Translation keeps no state beyond one constant table, while the deferred queue guards its order
 * list and its membership set with one mutex.
 */
#include "stage/stageview/qt_input.h"

#include <osgGA/EventQueue>
#include <osgGA/GUIEventAdapter>

#include <QKeyEvent>
#include <QMutexLocker>

#include <map>

namespace StageView {

namespace {

using GEA = osgGA::GUIEventAdapter;

const std::map<int, int>& qtKeyMap()
{
    // Built once on first use; C++ makes that initialization thread-safe, and the table is only
    // read afterwards.
    static const std::map<int, int> map = [] {
        std::map<int, int> m;
        m[Qt::Key_Escape] = GEA::KEY_Escape;
        m[Qt::Key_Delete] = GEA::KEY_Delete;
        m[Qt::Key_Home] = GEA::KEY_Home;
        m[Qt::Key_Enter] = GEA::KEY_KP_Enter;
        m[Qt::Key_End] = GEA::KEY_End;
        m[Qt::Key_Return] = GEA::KEY_Return;
        m[Qt::Key_PageUp] = GEA::KEY_Page_Up;
        m[Qt::Key_PageDown] = GEA::KEY_Page_Down;
        m[Qt::Key_Left] = GEA::KEY_Left;
        m[Qt::Key_Right] = GEA::KEY_Right;
        m[Qt::Key_Up] = GEA::KEY_Up;
        m[Qt::Key_Down] = GEA::KEY_Down;
        m[Qt::Key_Backspace] = GEA::KEY_BackSpace;
        m[Qt::Key_Tab] = GEA::KEY_Tab;
        m[Qt::Key_Space] = GEA::KEY_Space;
        // The Qt key codes used here do not tell left from right, so modifier keys are reported as
        // the left one.
        m[Qt::Key_Alt] = GEA::KEY_Alt_L;
        m[Qt::Key_Shift] = GEA::KEY_Shift_L;
        m[Qt::Key_Control] = GEA::KEY_Control_L;
        m[Qt::Key_Meta] = GEA::KEY_Meta_L;
        // Both enums number the function keys consecutively, so an offset is enough: i = 19 maps
        // F20.
        for (int i = 0; i < 20; ++i)
            m[Qt::Key_F1 + i] = GEA::KEY_F1 + i;
        m[Qt::Key_hyphen] = '-';
        m[Qt::Key_Minus] = '-';
        m[Qt::Key_Equal] = '=';
        m[Qt::Key_Plus] = '+';
        m[Qt::Key_division] = GEA::KEY_KP_Divide;
        m[Qt::Key_multiply] = GEA::KEY_KP_Multiply;
        m[Qt::Key_Insert] = GEA::KEY_KP_Insert;
        return m;
    }();
    return map;
}

}  // namespace

int QtKeyTable::remapKey(int qtKey, const QString& text)
{
    const auto& map = qtKeyMap();
    auto it = map.find(qtKey);
    if (it != map.end())
        return it->second;
    const QByteArray latin = text.toLatin1();
    // The cast keeps characters above 127 positive: 0xE9 gives 233, not -23 where char is signed.
    // A plain "a" gives 97.
    return latin.isEmpty() ? 0 : static_cast<unsigned char>(latin.at(0));
}

int QtKeyTable::remapKey(const QKeyEvent& event) { return remapKey(event.key(), event.text()); }

unsigned QtEventForwarder::modKeyMask(Qt::KeyboardModifiers modifiers)
{
    unsigned mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= GEA::MODKEY_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= GEA::MODKEY_CTRL;
    if (modifiers & Qt::AltModifier)
        mask |= GEA::MODKEY_ALT;
    return mask;
}

int QtEventForwarder::buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

void QtEventForwarder::setModifiers(osgGA::EventQueue* queue, const QInputEvent& event)
{
    // Replaces the whole mask instead of adding to it, so a modifier no longer held disappears
    // with the next event.
    queue->getCurrentEventState()->setModKeyMask(modKeyMask(event.modifiers()));
}

void QtEventForwarder::keyPress(osgGA::EventQueue* queue, const QKeyEvent& event)
{
    setModifiers(queue, event);
    queue->keyPress(QtKeyTable::remapKey(event));
}

bool QtEventForwarder::keyRelease(osgGA::EventQueue* queue, const QKeyEvent& event)
{
    // A held key repeats as release and press pairs; presses pass through, but only the final
    // release does.
    if (event.isAutoRepeat())
        return false;
    setModifiers(queue, event);
    queue->keyRelease(QtKeyTable::remapKey(event));
    return true;
}

bool DeferredEventQueue::isDeferred(QEvent::Type type)
{
    // enqueue() does not check this itself, so the choice of types is up to its caller.
    return type == QEvent::Show || type == QEvent::Hide || type == QEvent::ParentChange;
}

void DeferredEventQueue::enqueue(QEvent::Type type)
{
    QMutexLocker lock(&m_mutex);
    QEvent::Type opposite = QEvent::None;
    if (type == QEvent::Show)
        opposite = QEvent::Hide;
    else if (type == QEvent::Hide)
        opposite = QEvent::Show;
    // List and set must change together. Show, ParentChange, Hide ends as ParentChange, Hide: the
    // newcomer goes to the back and does not take the place of the one it cancels.
    if (opposite != QEvent::None && m_queue.removeOne(opposite))
        m_pending.remove(opposite);
    if (!m_pending.contains(type)) {
        m_queue.enqueue(type);
        m_pending.insert(type);
    }
}

std::vector<QEvent::Type> DeferredEventQueue::takeAll()
{
    // The caller gets a copy and delivers it without the lock, so an event queued during delivery
    // waits for the next call.
    QMutexLocker lock(&m_mutex);
    std::vector<QEvent::Type> out(m_queue.begin(), m_queue.end());
    m_queue.clear();
    m_pending.clear();
    return out;
}

int DeferredEventQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

}  // namespace StageView
