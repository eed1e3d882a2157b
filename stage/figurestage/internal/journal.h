#pragma once
// Errors of this library in the journal's one-text form.
#include <functional>
#include <string>

namespace FigureStage {
// "File Name: <file>\t Line Number: <line> \"<message>\""
void journalError(const char* file, int line, const std::string& message);
void journalNote(const std::string& text);
// Sees every text this library journals, in order (tests); null to stop.
void setJournalSpy(std::function<void(const std::string&)> spy);
}  // namespace FigureStage

#define FIGURESTAGE_JOURNAL_ERROR(message) ::FigureStage::journalError(__FILE__, __LINE__, (message))
