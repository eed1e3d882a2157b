/*
 * Keeps the context in a function-local static; scopes copy it whole, so nested scopes must end in
 * reverse order.
 */
#include "app/shell/shellcontext.h"

ShellContext& shellContext()
{
    static ShellContext context;
    return context;
}

ShellContextScope::ShellContextScope(const ShellContext& context)
    : saved_(shellContext())
{
    shellContext() = context;
}

ShellContextScope::~ShellContextScope()
{
    shellContext() = saved_;
}
