/*
 * Stands in for the user: the program's prompts arrive at answer(), which compares each with the
 * head of a queue filled by the expect functions. A match is consumed and its prepared answer
 * returned, or, for a held message, hold() runs an event loop until the program closes the prompt.
 * A mismatch is a test failure but still gets a dismissal, so the program under test can carry on.
 * The queue is strictly ordered, so expectations must be added in the order the prompts will
 * appear.
 */
#include "tests/support/prompts/promptresponder.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

namespace {

const char* kindText(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Message: return "message";
    case PromptKind::Choice: return "choice";
    case PromptKind::OpenFile: return "open file";
    case PromptKind::SaveFile: return "save file";
    case PromptKind::Directory: return "directory";
    }
    return "?";
}

} // namespace

PromptResponder::PromptResponder()
    : m_previous(Prompts::setHandler(this))
{
}

PromptResponder::~PromptResponder()
{
    // The former handler goes back first, so responders must end in the reverse order of their
    // creation.
    Prompts::setHandler(m_previous);
    verify();
}

PromptResponder& PromptResponder::expect(PromptKind kind, const QString& match, const PromptAnswer& answer)
{
    // holdMs keeps its default 0 here, which means answer at once; holdMessage() changes it
    // afterwards on the entry just added.
    m_expected.append({kind, match, answer});
    return *this;
}

PromptResponder& PromptResponder::expectMessage(const QString& text, int button, bool checked)
{
    PromptAnswer a;
    a.button = button;
    a.checked = checked;
    return expect(PromptKind::Message, text, a);
}

PromptResponder& PromptResponder::holdMessage(const QString& text, int timeoutMs)
{
    expect(PromptKind::Message, text, PromptAnswer());
    // Zero would mean "not held", so a timeout of zero or less becomes 1 ms.
    m_expected.last().holdMs = timeoutMs > 0 ? timeoutMs : 1;
    return *this;
}

PromptAnswer PromptResponder::hold(const PromptRequest& request, int timeoutMs)
{
    QEventLoop loop;
    bool closed = false;
    // Registers the prompt as open for the length of this scope; the callback records that the
    // program closed it and ends the loop.
    const Prompts::OpenPrompt open(request.parent, [&] {
        closed = true;
        loop.quit();
    });
    // With the loop as its context, the timer is dropped if the loop is destroyed first. Both ways
    // out end in quit(), so only `closed` tells a timeout from a proper close.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!closed)
        ADD_FAILURE() << "held prompt " << Prompts::describe(request).toStdString() << " was left open";
    return dismissal(request);
}

PromptResponder& PromptResponder::expectChoice(const QString& title, const QString& choice, bool checked)
{
    PromptAnswer a;
    // A null choice becomes an empty string, which answer() takes as closing the dialog and does
    // not look up among the offered buttons.
    a.choice = choice.isNull() ? QStringLiteral("") : choice;
    a.checked = checked;
    return expect(PromptKind::Choice, title, a);
}

PromptResponder& PromptResponder::expectOpenFile(const QString& caption, const QString& path)
{
    PromptAnswer a;
    a.path = path;
    return expect(PromptKind::OpenFile, caption, a);
}

PromptResponder& PromptResponder::expectSaveFile(const QString& caption, const QString& path)
{
    PromptAnswer a;
    a.path = path;
    return expect(PromptKind::SaveFile, caption, a);
}

PromptResponder& PromptResponder::expectDirectory(const QString& caption, const QString& path)
{
    PromptAnswer a;
    a.path = path;
    return expect(PromptKind::Directory, caption, a);
}

PromptAnswer PromptResponder::dismissal(const PromptRequest& request)
{
    PromptAnswer a;
    a.checked = request.checkBoxChecked;
    a.choice = QStringLiteral("");
    if (request.kind == PromptKind::Message) {
        // The least committal button wins: Yes, No and Cancel give Cancel, Yes and No give No, and
        // a box with neither gives Ok.
        if (request.buttons & QMessageBox::Cancel)
            a.button = QMessageBox::Cancel;
        else if (request.buttons & QMessageBox::No)
            a.button = QMessageBox::No;
        else
            a.button = QMessageBox::Ok;
    }
    return a;
}

PromptAnswer PromptResponder::answer(const PromptRequest& request)
{
    m_shown.append(request);
    const QString subject = request.kind == PromptKind::Message ? request.text : request.title;
    if (m_expected.isEmpty()) {
        ADD_FAILURE() << "unexpected prompt: " << Prompts::describe(request).toStdString();
        return dismissal(request);
    }
    // A copy, because the entry is removed from the list below while its fields are still needed.
    const Expected head = m_expected.first();
    // The text must be equal in full, not just contained. A mismatch leaves the head queued, so
    // the expected prompt can still come later.
    if (head.kind != request.kind || head.match != subject) {
        ADD_FAILURE() << "prompt " << Prompts::describe(request).toStdString() << " while expecting "
                      << kindText(head.kind) << " \"" << head.match.toStdString() << "\"";
        return dismissal(request);
    }
    // Removed before holding, since the event loop in hold() may bring another prompt into
    // answer(), which must see the next expectation.
    m_expected.removeFirst();
    if (head.holdMs > 0)
        return hold(request, head.holdMs);
    PromptAnswer a = head.answer;
    if (request.kind == PromptKind::Message) {
        // A button the box lacks fails the test, yet the answer is still returned unchanged.
        if (!(request.buttons & QMessageBox::StandardButton(a.button)))
            ADD_FAILURE() << "button 0x" << std::hex << a.button << " is not offered by "
                          << Prompts::describe(request).toStdString();
    }
    if (request.kind == PromptKind::Choice && !a.choice.isEmpty() && !request.choices.contains(a.choice))
        ADD_FAILURE() << "button \"" << a.choice.toStdString() << "\" is not offered by "
                      << Prompts::describe(request).toStdString();
    // Without a check box no tick can be reported. With one, the toggle callback runs only on a
    // change: shown unticked and answered ticked calls it with true, shown ticked and answered
    // ticked does not call it.
    if (request.checkBoxText.isEmpty()) {
        a.checked = false;
    } else if (a.checked != request.checkBoxChecked && request.onCheckToggled) {
        request.onCheckToggled(a.checked);
    }
    return a;
}

void PromptResponder::verify()
{
    for (const Expected& e : m_expected)
        ADD_FAILURE() << "expected " << kindText(e.kind) << " prompt \"" << e.match.toStdString()
                      << "\" was never shown";
    // Cleared so that the destructor's own call does not report the same prompts again after an
    // explicit verify().
    m_expected.clear();
}
