/*
 * Turns plain line edits into number fields. The make functions attach a validator and a Guard,
 * both children of the edit, so they go with it. show() stores the text in a dynamic property as
 * well as in the edit, and edited() and restore() work from that stored copy.
 */
#include "app/actorsetup/numberfield.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QVariant>

namespace {

const char* const kShown = "shownText";

// Brings back the shown text when the field is left, or Return is pressed, on text that
// is no number.
class Guard : public QObject
{
public:
    explicit Guard(QLineEdit* edit)
        : QObject(edit)
        , edit_(edit)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_)
            return false;
        if (event->type() == QEvent::FocusOut) {
            if (!edit_->hasAcceptableInput())
                numberfield::restore(edit_);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !edit_->hasAcceptableInput())
                numberfield::restore(edit_);
        }
        // Returning false lets the edit handle the event as well, now with the restored text in
        // place.
        return false;
    }

private:
    QLineEdit* edit_;
};

}  // namespace

namespace numberfield {

void makeDecimal(QLineEdit* edit, int decimals)
{
    auto* v = new QDoubleValidator(edit);
    // The decimal sign is a point whatever the system language, as decimal() expects when it reads
    // the text.
    v->setLocale(QLocale::c());
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setDecimals(decimals);
    edit->setValidator(v);
    new Guard(edit);
}

void makeInteger(QLineEdit* edit, int bottom, int top)
{
    auto* v = new QIntValidator(bottom, top, edit);
    v->setLocale(QLocale::c());
    edit->setValidator(v);
    new Guard(edit);
}

void show(QLineEdit* edit, const QString& text)
{
    edit->setProperty(kShown, text);
    edit->setText(text);  // clears the modified flag
}

QString shown(QLineEdit* edit)
{
    return edit->property(kShown).toString();
}

bool edited(QLineEdit* edit)
{
    // Both tests are needed: typing "1.5" over "1.50" and then putting the zero back leaves the
    // modified flag set, though nothing differs.
    return edit->isModified() && edit->text() != shown(edit);
}

bool acceptable(QLineEdit* edit)
{
    return edit->hasAcceptableInput() && !edit->text().trimmed().isEmpty();
}

void restore(QLineEdit* edit)
{
    // Setting the text also clears the modified flag, so a restored field no longer counts as
    // edited.
    edit->setText(shown(edit));
}

double decimal(QLineEdit* edit)
{
    // Text that does not convert gives 0, so callers ask acceptable() first.
    return QLocale::c().toDouble(edit->text().trimmed());
}

int integer(QLineEdit* edit)
{
    return QLocale::c().toInt(edit->text().trimmed());
}

}  // namespace numberfield
