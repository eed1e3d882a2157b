#pragma once
// The process-wide contact editor: the contacts of the hips (0), right foot (3), left foot
// (6), right hand (10) and left hand (14) per actor and frame of the open recording.
#include "zucore/solver/binding/contacteditorbase.h"

namespace zucore::solver {

class ContactEditor : public ContactEditorBase {
public:
    enum Contact { Hips = 0, RightFoot = 3, LeftFoot = 6, RightHand = 10, LeftHand = 14 };
    using EContactJoint = Contact;
    enum Mode { SetContact = 0, ClearContact = 1 };

    // Created on first use over the actor list; lives to process end.
    static ContactEditor& instance();

    // Contact data is not passed on.
    void onContactData(const ContactEntry* entries, int count, int firstValue, BaseActor* actor) override;

private:
    explicit ContactEditor(ActorsManagerBase* owner) : ContactEditorBase(owner) {}
    ~ContactEditor() = default;
};

}  // namespace zucore::solver
