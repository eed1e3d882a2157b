#pragma once
// Qt input to OpenSceneGraph events, and the deferred Show/Hide/ParentChange queue.
// Plain classes: usable without a GL context.
#include <QEvent>
#include <QMutex>
#include <QQueue>
#include <QSet>
#include <QString>

#include <vector>

class QKeyEvent;
class QInputEvent;
namespace osgGA { class EventQueue; }

namespace StageView {

class QtKeyTable {
public:
    // OpenSceneGraph key of a Qt key; keys without entry give the first Latin-1
    // character of their text (0 for an empty text).
    static int remapKey(int qtKey, const QString& text);
    static int remapKey(const QKeyEvent& event);
};

// Modifier mask, key and button translation into an event queue.
class QtEventForwarder {
public:
    static unsigned modKeyMask(Qt::KeyboardModifiers modifiers);
    static int buttonOf(Qt::MouseButton button);
    static void setModifiers(osgGA::EventQueue* queue, const QInputEvent& event);
    static void keyPress(osgGA::EventQueue* queue, const QKeyEvent& event);
    // Auto-repeated releases are dropped; false then.
    static bool keyRelease(osgGA::EventQueue* queue, const QKeyEvent& event);
};

// Show, Hide and ParentChange wait here until the graphics window delivers them. A
// pending Hide is dropped when Show arrives and the reverse; each type waits once.
class DeferredEventQueue {
public:
    static bool isDeferred(QEvent::Type type);
    void enqueue(QEvent::Type type);
    std::vector<QEvent::Type> takeAll();
    int size() const;

private:
    mutable QMutex m_mutex;
    QQueue<QEvent::Type> m_queue;
    QSet<int> m_pending;
};

}  // namespace StageView
