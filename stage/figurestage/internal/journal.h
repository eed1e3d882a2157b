#pragma once
// Errors of this library in the journal's one-text form.
#include <string>

namespace FigureStage {
// "File Name: <file>\t Line Number: <line> \"<message>\""
void journalError(const char* file, int line, const std::string& message);
void journalNote(const std::string& text);
}  // namespace FigureStage

#define FIGURESTAGE_JOURNAL_ERROR(message) ::FigureStage::journalError(__FILE__, __LINE__, (message))
