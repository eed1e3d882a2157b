#pragma once

#include "app/shell/feedback/prompts.h"

#include <QList>
#include <QString>

// Answers the program's prompts in a test. Expected prompts are queued with their kind,
// the text (message boxes) or title / caption (picture dialogs, file dialogs) and the
// answer. Every prompt shown is recorded. A prompt that does not match the head of the
// queue fails the test and is answered like a dismissal; expected prompts still queued
// when the responder ends fail the test. Installs itself for its lifetime.
class PromptResponder : public PromptHandler
{
public:
    PromptResponder();
    ~PromptResponder() override;
    PromptResponder(const PromptResponder&) = delete;
    PromptResponder& operator=(const PromptResponder&) = delete;

    // Message box with `text`: press `button`, leave "Don't show this again." at `checked`.
    PromptResponder& expectMessage(const QString& text, int button, bool checked = false);
    // Message box with `text` that stays open, as if the user left it there, until the
    // program closes it (Prompts::closeWithin); its asker then gets the dismissal. Fails the
    // test when it is still open after `timeoutMs`.
    PromptResponder& holdMessage(const QString& text, int timeoutMs = 20000);
    // Picture dialog titled `title`: press the button labelled `choice` (empty: close it).
    PromptResponder& expectChoice(const QString& title, const QString& choice, bool checked = false);
    // File dialogs with `caption`: answer `path` (empty: cancel).
    PromptResponder& expectOpenFile(const QString& caption, const QString& path);
    PromptResponder& expectSaveFile(const QString& caption, const QString& path);
    PromptResponder& expectDirectory(const QString& caption, const QString& path);

    PromptAnswer answer(const PromptRequest& request) override;

    const QList<PromptRequest>& shown() const { return m_shown; }
    int pending() const { return m_expected.size(); }
    // Fails the test for expected prompts left unanswered and forgets them.
    void verify();

private:
    struct Expected
    {
        PromptKind kind;
        QString match;
        PromptAnswer answer;
        int holdMs = 0;  // > 0: kept open until closed by the program
    };
    PromptResponder& expect(PromptKind kind, const QString& match, const PromptAnswer& answer);
    static PromptAnswer dismissal(const PromptRequest& request);
    static PromptAnswer hold(const PromptRequest& request, int timeoutMs);

    QList<Expected> m_expected;
    QList<PromptRequest> m_shown;
    PromptHandler* m_previous = nullptr;
};
