/*
 * Builds the single contact editor over the shared actor list and discards the contact data it
 * receives.
 */
#include "zucore/solver/contacteditor.h"

#include "zucore/solver/actorsmanager.h"

namespace zucore::solver {

ContactEditor& ContactEditor::instance() {
    // Allocated and not deleted, so no destructor runs at exit.
    static ContactEditor* editor = new ContactEditor(&ActorsManager::instance());
    return *editor;
}

void ContactEditor::onContactData(const ContactEntry* entries, int count, int firstValue, BaseActor* actor) {
    (void)entries, (void)count, (void)firstValue, (void)actor;
}

}  // namespace zucore::solver
