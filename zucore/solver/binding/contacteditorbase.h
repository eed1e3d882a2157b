#pragma once
// Binding of the solver library's contact calls: per-frame contact status of the five
// contact points, edits and resets over frames and stretches, and the contact-data callback.
namespace zucore::solver {

class BaseActor;
class ActorsManagerBase;

class ContactEditorBase {
public:
    // One contact group as the contact-data callback passes it on.
    struct ContactEntry {
        int value;
        int cleared;  // 1 when the group's second flag is 0
        bool set;
    };

    // `owner` is not owned; the contact callback finds actors in it.
    explicit ContactEditorBase(ActorsManagerBase* owner) : owner_(owner) {}

    // Library thread; entries live for the call only. Reached only for an actor of the list.
    virtual void onContactData(const ContactEntry* entries, int count, int firstValue, BaseActor* actor) = 0;

    // A null actor stands for avatar 0. True when the library reports status 0.
    bool getContactStatus(int contact, int frame, BaseActor* actor);
    // Mode 0 sets, mode 1 clears; other modes make no call.
    void editContact(int contact, int mode, int frame, BaseActor* actor);
    void batchEditContact(int contact, int mode, int first, int count, BaseActor* actor);
    void resetContactEditStatus(int contact, int frame, BaseActor* actor);
    void batchResetContactEditStatus(int contact, int first, int count, BaseActor* actor);
    void registerContactDataCallback(bool on);

    ActorsManagerBase* actorsOwner() const { return owner_; }

    // The callback as the library calls it (tests call it the same way).
    static void contactDataCallback(void* user, int avatarIndex, const void* record64);

    ContactEditorBase(const ContactEditorBase&) = delete;
    ContactEditorBase& operator=(const ContactEditorBase&) = delete;

protected:
    ~ContactEditorBase() = default;

private:
    ActorsManagerBase* owner_;
};

}  // namespace zucore::solver
