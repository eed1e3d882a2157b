// Arbitrary USER payloads in channel frames cut anywhere, through the channel's frame
// extraction and message decoding into the wizard: it never crashes, and its state changes
// only as an accepted answer changes it.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/appcomm/appcommframes.h"
#include "app/shell/appcomm/baseappcommmsghandler.h"
#include "harvester/bodysize.h"
#include "harvester/rawfileoperator.h"
#include "harvester/wizardpagemanager.h"
#include "sdcard/sdmessages.h"
#include "sdcard/sdreader.h"
#include "fuzz/quietprotobuf.h"

namespace {

// One wizard serves all inputs and keeps its state between them, so the checks compare with values
// read just before each input is fed.
struct World {
    SDReader* reader;
    RawFileOperator* op;
    WizardPageManager* wizard;
    AppCommConnection* connection;
    BaseAppCommMsgHandler* handler;
    World()
    {
        // Must be set before QApplication is made, which picks its platform then; offscreen needs
        // no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_harvester_userdata";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        reader = new SDReader;
        op = new RawFileOperator(reader);
        wizard = new WizardPageManager(reader, op);
        connection = new AppCommConnection(nullptr);
        handler = new BaseAppCommMsgHandler(connection);
        // The checks read the wizard right after receive, with no event loop run in between, so
        // they rely on delivery within that call.
        QObject::connect(
            handler, &BaseAppCommMsgHandler::UserDataArrived, wizard, &WizardPageManager::onUserDataArrived);
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

QByteArray userMessage(const QByteArray& data)
{
    // AppCommMsg: type USER (1), action NOTIFY (1), data.
    QByteArray m("\x08\x01\x10\x01\x1a", 5);
    // The length as a protobuf varint: seven bits a byte, lowest first, the high bit set while
    // more follow. 300 becomes 0xAC 0x02; 0 is the single byte 0.
    uint32_t n = uint32_t(data.size());
    while (n >= 0x80) {
        m.append(char(n | 0x80));
        n >>= 7;
    }
    m.append(char(n));
    return m + data;
}

}  // namespace

// fontconfig keeps its configuration for the life of the process (as in the tests' list).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte only sets the size of the cuts; the payload is the rest and may be empty.
    if (size < 1 || size > 64 * 1024)
        return 0;
    World& w = world();
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    const QByteArray message = userMessage(payload);
    const QByteArray framed = AppCommFrames::frame(message.constData(), message.size());

    const QString search = w.wizard->searchDir(), save = w.wizard->saveDir();
    const int refused = w.wizard->refusedAnswers();
    sdcard::Answer expected;
    // The same payload is decoded here on its own, which gives the answer the wizard is measured
    // against.
    const bool accepted =
        sdcard::decodeAnswer(payload.constData(), payload.size(), &expected) == sdcard::AnswerFault::None;
    // Asked before the frame is fed: afterwards the title may be there because of this very
    // answer.
    const bool knownTitle =
        accepted && w.wizard->bodySize()->isContainsTitle(QString::fromStdString(expected.body.title()));

    // Pieces of 1 to 13 bytes: a first byte of 0 feeds one byte at a time, 12 feeds 13, and 27
    // feeds 2. The last piece may be shorter.
    const int step = 1 + data[0] % 13;
    for (int at = 0; at < framed.size(); at += step)
        w.connection->receive(framed.mid(at, step));

    // A refused payload must leave both folders as they were and raise the count of refusals by
    // exactly one.
    if (!accepted) {
        if (w.wizard->searchDir() != search || w.wizard->saveDir() != save || w.wizard->refusedAnswers() != refused + 1)
            std::abort();
        return 0;
    }
    switch (expected.type) {
    case sdcard::TSearchFileDir:
        if (w.wizard->searchDir() != QString::fromStdString(expected.searchDir.strsearchdir()))
            std::abort();
        break;
    case sdcard::TSaveFileDir:
        if (w.wizard->saveDir() != QString::fromStdString(expected.saveDir.strsavedir()))
            std::abort();
        break;
    case sdcard::TBodyDimension:
        // A title that was new must now be listed; the check is skipped once the wizard counts a
        // dropped profile.
        if (!knownTitle && w.wizard->droppedProfiles() == 0 &&
            !w.wizard->bodySize()->isContainsTitle(QString::fromStdString(expected.body.title())))
            std::abort();
        break;
    }
    // An accepted answer of whatever type must not count as refused.
    if (w.wizard->refusedAnswers() != refused)
        std::abort();
    return 0;
}
