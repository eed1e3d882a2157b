/*
 * Decides by walking from the focused widget up through its parents: the nearest widget that
 * either keeps its keys or carries the mark settles the answer. The mark is a dynamic property, so
 * it needs no registry, and gate repeats the walk at each focus change.
 */
#include "app/shell/keyarea.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>
#include <QWidget>

namespace keyarea {

namespace {

const char* const kProperty = "vexoKeyArea";

bool keepsItsKeys(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

}  // namespace

void mark(QWidget* area)
{
    if (!area)
        return;
    area->setProperty(kProperty, true);
    if (area->focusPolicy() == Qt::NoFocus)
        area->setFocusPolicy(Qt::ClickFocus);
}

bool applies(const QWidget* focus)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        // Tested before the mark, so a text field inside an area, or one marked itself, still
        // answers false.
        if (keepsItsKeys(w))
            return false;
        if (w->property(kProperty).toBool())
            return true;
    }
    return false;
}

void gate(const QList<QShortcut*>& shortcuts, QWidget* owner)
{
    // Weak pointers, because a shortcut may be deleted before owner.
    QList<QPointer<QShortcut>> held;
    for (QShortcut* s : shortcuts)
        held << s;
    const auto update = [held](QWidget* now) {
        const bool on = applies(now);
        for (const QPointer<QShortcut>& s : held)
            if (s)
                s->setEnabled(on);
    };
    // Sets the state at once; the signal reports only later changes.
    update(QApplication::focusWidget());
    QObject::connect(qApp, &QApplication::focusChanged, owner, [update](QWidget*, QWidget* now) { update(now); });
}

}  // namespace keyarea
