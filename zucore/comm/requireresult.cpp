/*
 * Turns protocol exchange results into the codes the user interface receives and zeroes secrets
 * before a result releases them.
 */
#include "zucore/comm/requireresult.h"

#include "zucore/comm/equipment.h"

namespace zucore::comm {

Equipment::IDelegate::~IDelegate() = default;
Equipment::IAsyncDelegate::~IAsyncDelegate() = default;

RequireResult::RequireResult() = default;
RequireResult::~RequireResult() = default;

int RequireResult::Type() const
{
    return 1;
}

WifiRouterInfoResult::~WifiRouterInfoResult()
{
    wipeSecret(password);
}

void wipeSecret(std::string& text)
{
    // Writing through volatile keeps the compiler from dropping zeros nobody reads back. The wipe
    // must precede clear(), which sets the size to 0.
    volatile char* p = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

int resultCodeFromProtocol(int r)
{
    // Protocol results 1 to 6 move up by four, so 3 becomes 7.
    switch (r) {
    case 0: return kResultSuccess;
    case 1: return kResultAckRefused;
    case 2: return kResultAnswerRefused;
    case 3: return kResultTimedOut;
    case 4: return kResultWriteFailed;
    case 5: return kResultNoticeInstead;
    case 6: return kResultExchangeSpecific;
    default: return kResultOther;
    }
}

} // namespace zucore::comm
