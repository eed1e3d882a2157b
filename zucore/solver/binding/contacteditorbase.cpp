/*
 * Turns contact edits and queries into solver library calls, and carries the library's contact
 * record back to an actor. Outgoing calls reorder their arguments and turn a start and a count
 * into a first and last frame. An incoming record is unpacked into entries on the stack of the
 * callback, and the owner's actor list then picks the receiver. The library keeps a raw pointer to
 * the editor, so the registration has to be dropped before the editor goes.
 */
#include "zucore/solver/binding/contacteditorbase.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsmanager.h"

namespace zucore::solver {

namespace contacteditor_impl {

int avatarOf(BaseActor* actor) { return actor ? actor->avatarIndex() : 0; }

// Carries the callback's values through visitActorAt, which passes on a single context pointer;
// the entries are borrowed, not owned.
struct Delivery {
    ContactEditorBase* editor;
    const ContactEditorBase::ContactEntry* entries;
    int firstValue;
};

void deliverToActor(BaseActor* actor, void* context) {
    auto* d = static_cast<Delivery*>(context);
    if (actor) d->editor->onContactData(d->entries, 5, d->firstValue, actor);
}

void libraryContactCallback(void* user, int avatarIndex, const KVContactRecord* record) {
    ContactEditorBase::contactDataCallback(user, avatarIndex, record);
}

}  // namespace contacteditor_impl

using contacteditor_impl::avatarOf;

bool ContactEditorBase::getContactStatus(int contact, int frame, BaseActor* actor) {
    // Starts at -1 so that a call which writes no status reads as false.
    int status = -1;
    KVGetContactStatus(avatarOf(actor), frame, contact, &status);
    return status == 0;
}

void ContactEditorBase::editContact(int contact, int mode, int frame, BaseActor* actor) {
    if (mode != 0 && mode != 1) return;
    // The library's flag runs opposite to the mode: mode 0 goes as 1, mode 1 as 0.
    KVEditContact(avatarOf(actor), frame, contact, mode == 0 ? 1 : 0);
}

void ContactEditorBase::batchEditContact(int contact, int mode, int first, int count, BaseActor* actor) {
    if (mode != 0 && mode != 1) return;
    // The last frame is inclusive: first 10 with count 5 gives 10 to 14.
    KVBatchEditContact(avatarOf(actor), first, first + count - 1, contact, mode == 0 ? 1 : 0);
}

void ContactEditorBase::resetContactEditStatus(int contact, int frame, BaseActor* actor) {
    KVResetContactEditStatus(avatarOf(actor), frame, contact);
}

void ContactEditorBase::batchResetContactEditStatus(int contact, int first, int count, BaseActor* actor) {
    KVBatchResetContactEditStatus(avatarOf(actor), first, first + count - 1, contact);
}

void ContactEditorBase::registerContactDataCallback(bool on) {
    if (on)
        KVRegisterContactDataCallback(&contacteditor_impl::libraryContactCallback, this);
    else
        KVRegisterContactDataCallback(nullptr, nullptr);
}

void ContactEditorBase::contactDataCallback(void* user, int avatarIndex, const void* record64) {
    auto* editor = static_cast<ContactEditorBase*>(user);
    if (!editor || !record64 || !editor->owner_) return;
    const auto* bytes = static_cast<const unsigned char*>(record64);
    // Copies the bytes instead of casting the pointer, so the record needs no particular
    // alignment.
    auto field = [bytes](size_t offset) {
        int32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    std::unique_ptr<ContactEntry[]> entries(new ContactEntry[5]);
    // After the leading int come five groups of three ints, 12 bytes apart: group 2 reads offsets
    // 28, 32 and 36. The last read ends at byte 64, so the record must be at least that long.
    for (int i = 0; i < 5; ++i) {
        entries[i].value = field(4 + 12 * i);
        entries[i].set = field(8 + 12 * i) != 0;
        entries[i].cleared = field(12 + 12 * i) == 0 ? 1 : 0;
    }
    contacteditor_impl::Delivery d{editor, entries.get(), field(0)};
    // An index outside the list (or an empty list) reaches no receiver.
    editor->owner_->visitActorAt(avatarIndex, &contacteditor_impl::deliverToActor, &d);
}

}  // namespace zucore::solver
