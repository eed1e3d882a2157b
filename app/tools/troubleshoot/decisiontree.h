#pragma once
// The trouble-shooter's questions as data: the main steps (sub-flow 0) and the eight
// sub-flows, each step with its question, pictures and what Yes, No and Back lead to.

namespace troubleshoot {

constexpr const char* kHubContext = "TroubleShootHubPage";
constexpr const char* kSorbelContext = "TroubleShootSorbelPage";
constexpr const char* kWizardContext = "TroubleShootWizard";

enum class Led { Hidden, Movie, Picture };

enum class Outcome {
    None,  // nothing happens
    Step,  // the next question (of the same table)
    SubFlow,  // enters the sub-flow `target` (main steps only)
    Report,  // opens the report form with `text`
    Warning,  // a warning box with `text`
    Leave,  // back to the main step that led into the sub-flow
    Special  // handled by the wizard itself (the intro and the change of page)
};

struct Answer {
    Outcome outcome = Outcome::None;
    int target = 0;
    const char* text = nullptr;  // report or warning text (source form)
    const char* context = nullptr;  // its translation context; null: passed untranslated
    const char* returnText = nullptr;  // Back: the question shown instead of the target's own
    const char* returnPicture = nullptr;
};

struct Cell {
    int subFlow;  // 0: a main step
    int step;
    const char* context;  // translation context of the question
    const char* question;
    const char* background;
    Led led;
    const char* ledName;
    Answer yes;
    Answer no;
    Answer back;
};

// The cell of `step` in `subFlow`, or null.
const Cell* findCell(int subFlow, int step);
// The first step of a sub-flow (1 to 8), or 0.
int firstStep(int subFlow);
// Every cell, main steps first.
const Cell* cells(int* count);

}  // namespace troubleshoot
