#pragma once
// The shell context with a prompt responder, as the workspace dialogs' tests use it.
#include "tests/support/shell/shellfixture.h"

#include <QString>
#include <QStringList>

namespace dialogstest {

// The solver and actor services, started once per test program as the application does.
void startSolverServices();

class DialogsFixture : public vstest::ShellFixture
{
protected:
    QStringList warnings() const
    {
        QStringList out;
        for (const PromptRequest& r : prompts->shown())
            out << r.text;
        return out;
    }
};

}  // namespace dialogstest
