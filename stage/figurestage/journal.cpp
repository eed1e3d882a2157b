#include "stage/figurestage/internal/journal.h"

#include "stage/faultjournal/fault_journal.h"

namespace FigureStage {

void journalError(const char* file, int line, const std::string& message)
{
    FaultJournal::SErrorMsg err;
    err.code = 0;
    err.text = std::string("File Name: ") + file + "\t Line Number: " + std::to_string(line) + " \"" + message + "\"";
    FaultJournal::MotreelCommonErrorMsg::instance()->SetLastErrorMsg(err);
}

void journalNote(const std::string& text) { FaultJournal::MotreelCommonErrorMsg::instance()->SetLastErrorMsg(text); }

}  // namespace FigureStage
