/*
 * Forms error texts and passes them, like plain notes, first to the shared fault journal, then to
 * the spy if set.
 */
#include "stage/figurestage/internal/journal.h"

#include "stage/faultjournal/fault_journal.h"

namespace FigureStage {

namespace journal_detail {
std::function<void(const std::string&)>& spy()
{
    // Built on first call, so journalling during another file's static initialisation finds it
    // ready.
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace journal_detail

void setJournalSpy(std::function<void(const std::string&)> spy) { journal_detail::spy() = std::move(spy); }

void journalError(const char* file, int line, const std::string& message)
{
    FaultJournal::SErrorMsg err;
    err.code = 0;
    err.text = std::string("File Name: ") + file + "\t Line Number: " + std::to_string(line) + " \"" + message + "\"";
    FaultJournal::MotreelCommonErrorMsg::instance()->SetLastErrorMsg(err);
    // Empty until set and after a null: calling it then would throw std::bad_function_call.
    if (journal_detail::spy())
        journal_detail::spy()(err.text);
}

void journalNote(const std::string& text)
{
    FaultJournal::MotreelCommonErrorMsg::instance()->SetLastErrorMsg(text);
    if (journal_detail::spy())
        journal_detail::spy()(text);
}

}  // namespace FigureStage
