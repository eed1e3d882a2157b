/*
 * Gives each test a fresh capture form, wired to fakes that record or answer what the form sends
 * out. SetUp builds from the bottom up: an empty actor list, the shell context, the solver
 * application, the cue player and last the form; TearDown takes the form down before what it was
 * built on. The actor list, shell context, cue player and prompt handler are shared by the whole
 * program, so whatever a test changes there has to be put back. Tests add actors with liveActor()
 * and create a dialog driver before the action that opens the dialog.
 */
#pragma once
// The capture form with the solver's actor services, a settings store, the box layer
// answered by a responder, a recent-work-directory list and recorded cues.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/shellcontext.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "tests/app/workspace/support/sceneenv.h"
#include "tests/support/prompts/modaldriver.h"
#include "app/shell/feedback/prompts.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/solver/actorsolver.h"

namespace formtest {

using namespace workspacetest;

struct CueLog : ICuePlayer {
    QStringList played;
    // Only the last path segment is kept, so ":/sound/resources/sound/go.wav" is logged as
    // "go.wav".
    void play(const QString& resource) override { played << resource.section('/', -1); }
};

// Answers every box with OK (Yes for questions) and keeps the texts.
struct TextBoxes : PromptHandler {
    QStringList texts;
    // Constructing the object swaps the handler in and stores the old one for the destructor.
    // Nested handlers must therefore be destroyed in reverse order of creation.
    PromptHandler* previous = Prompts::setHandler(this);
    ~TextBoxes() override { Prompts::setHandler(previous); }
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        // A question mark anywhere in the text selects Yes: kQuestion gets Yes, a plain failure
        // notice gets Ok.
        a.button = r.text.contains('?') ? QMessageBox::Yes : QMessageBox::Ok;
        return a;
    }
};

inline const QString kQuestion =
    QStringLiteral("Some parameters will be locked during recording, are you ready to record?");

class FormTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startSolverServicesOnce(); }

    void SetUp() override
    {
        // The form must not start with actors left over from an earlier test.
        emptyActorList();
        store.reset(new QSettings(dir.path() + "/settings.ini", QSettings::IniFormat));
        ShellContext ctx;
        ctx.settings = store.get();
        ctx.guiManager = &gui;
        scope.reset(new ShellContextScope(ctx));
        recent.reset(new YTRecentRecorder);
        // The recorder is created inside the context scope, so its pointer is added to the live
        // context and not to the local ctx.
        shellContext().recentRecorder = recent.get();
        sdk.reset(new ZUApplication(&host, {}));
        setCuePlayer(&cues);
        form.reset(new YTMotionCaptureForm);
        records = dir.path() + "/takes";
        QDir().mkpath(records);
    }
    void TearDown() override
    {
        // Unmet expectations are reported first, while the form and its services still exist.
        responder.verify();
        form.reset();
        // The player is a fixture member, so the global pointer to it is cleared before it dies.
        setCuePlayer(nullptr);
        // Removing an actor can end a recording, so this waits until the form is gone.
        emptyActorList();
        sdk.reset();
        recent.reset();
        scope.reset();
    }

    // A device-kind actor whose sensors form a full body.
    Actor* liveActor(const std::string& name, int mode = 2)
    {
        Actor* a = addBareActor(name);
        // Mode 2 passes the form's check before recording; mode 5 is refused as an incomplete
        // sensor set.
        zucore::solver::ActorSolver::instance().settingsOf(a)->combinationMode = mode;
        return a;
    }
    // Fills the record dialog with `name` in the takes folder and presses OK.
    std::unique_ptr<ModalDriver> acceptDialog(const QString& name)
    {
        // The lambda runs later, when the dialog is up, so it captures copies of the folder and
        // name.
        const QString folder = records;
        return std::unique_ptr<ModalDriver>(new ModalDriver([folder, name](QDialog* d) {
            ModalDriver::setText(d, "lineEdit_Folder", folder);
            ModalDriver::setText(d, "lineEdit_Name", name);
            ModalDriver::click(d, "pushButton_OK");
        }));
    }
    std::unique_ptr<ModalDriver> cancelDialog()
    {
        return std::unique_ptr<ModalDriver>(
            new ModalDriver([](QDialog* d) { ModalDriver::click(d, "pushButton_Cancel"); }));
    }

    QTemporaryDir dir;
    QString records;
    std::unique_ptr<QSettings> store;
    YTGuiManager gui;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<YTRecentRecorder> recent;
    SceneHost host;
    std::unique_ptr<ZUApplication> sdk;
    CueLog cues;
    PromptResponder responder;
    std::unique_ptr<YTMotionCaptureForm> form;
};

}  // namespace formtest
