#pragma once
// Around the props panel in a test: a recording fake of the 3D view (its calls as text, its
// listener registry, and the view's reports for an actor id text, also from another thread),
// device actors of simulated Kova and legacy hubs, the solver's prop calls as the stand-in
// receives them, and the actors' parameter files.
#include "app/recording/propspanel.h"
#include "app/recording/propspropertychange.h"
#include "app/recording/propsview.h"
#include "external/kvlib/include/kvlib.h"
#include "tests/app/recording/recording_env.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "zucore/solver/params/actorparamfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace propstest {

using zucore::solver::Actor;
using zucore::solver::ActorParamFile;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::CoreSolver;
using zucore::solver::PlayController;

// The solver's prop calls that reach the stand-in (taken here before the library).
struct PropCall {
    std::string name;  // "install" or "parent"
    int avatar, prop;
    std::vector<float> values;  // the record, or the parent bone
};
std::vector<PropCall> takePropCalls();

// The 3D view as the panel sees it: every call but the readiness query noted as text; the
// listener registry; and what the view would report.
class FakeView : public IPropsView
{
public:
    std::atomic<bool> initialised{true};

    bool IsInitialization() override { return initialised.load(); }
    bool RegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* l) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        note("Regist " + keyOf(l));
        listeners_.push_back(l);
        return true;
    }
    bool UnRegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* l) override
    {
        // Waits for a report running on the view's thread; the listener must still be alive.
        std::lock_guard<std::mutex> lock(mutex_);
        note("UnRegist " + keyOf(l));
        listeners_.remove(l);
        return true;
    }
    bool EnablePropsPick(bool enable) override { return noted("EnablePropsPick " + std::to_string(enable)); }
    bool ShowPropsDragger(int id, const std::string& name, bool show) override
    {
        return noted("ShowPropsDragger " + std::to_string(unsigned(id)) + " " + name + " " + std::to_string(show));
    }
    bool ShowContactPointDragger(int id, const std::string& name, bool show) override
    {
        return noted(
            "ShowContactPointDragger " + std::to_string(unsigned(id)) + " " + name + " " + std::to_string(show));
    }
    bool SetPropsGemoetryMat(int id, const std::string& name, const double* m) override
    {
        std::string text = "SetPropsGemoetryMat " + std::to_string(unsigned(id)) + " " + name;
        for (int i = 0; i < 16; ++i)
            text += " " + QString::number(m[i], 'g', 6).toStdString();
        return noted(text);
    }

    // The view's reports for the listeners of an actor id text.
    void reportContact(const std::string& idText, float x, float y, float z)
    {
        dispatch(idText, [&](FigureStage::IPropsPropertyModifyNotify* l) {
            l->NotifyContactChanged(osg::Vec3f(x, y, z), osg::Vec3f(0, 0, 0));
        });
    }
    void reportMatrix(const std::string& idText, const double* values, std::size_t count)
    {
        dispatch(idText, [&](FigureStage::IPropsPropertyModifyNotify* l) { l->NotifyPropsMatrix(values, count); });
    }
    void reportHasProps(const std::string& idText, bool flag)
    {
        dispatch(idText, [&](FigureStage::IPropsPropertyModifyNotify* l) { l->NotifyHasPropsFlag(flag); });
    }

    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(notesMutex_);
        return std::exchange(notes_, {});
    }
    size_t registered()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return listeners_.size();
    }

private:
    template <class F> void dispatch(const std::string& idText, F f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (FigureStage::IPropsPropertyModifyNotify* l : listeners_)
            if (l->IsSameActor(idText))
                f(l);
    }
    static std::string keyOf(FigureStage::IPropsPropertyModifyNotify* l)
    {
        auto* change = dynamic_cast<PropsPropertyChange*>(l);
        return change ? change->actorIdText() : "?";
    }
    bool noted(const std::string& text)
    {
        note(text);
        return true;
    }
    void note(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(notesMutex_);
        notes_.push_back(text);
    }

    std::mutex mutex_;
    std::list<FigureStage::IPropsPropertyModifyNotify*> listeners_;
    std::mutex notesMutex_;
    std::vector<std::string> notes_;
};

// A device of a simulated hub behind its facade, streaming an actor once started.
struct Device {
    explicit Device(hubsim::Config config)
        : equipment(std::move(config))
    {}
    // The device's thread ends before its facade goes.
    ~Device() { equipment.shutdown(); }
    devicekit::FakeLinkEquipment equipment;
    zucore::EquipmentExt ext;
};

// The Kova map's ids of a 17-sensor full body, as decimal text.
inline std::string kovaBody()
{
    return facadetest::kovaBody();
}

class PropsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new rectest::Env);
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        takePropCalls();
    }
    void TearDown() override
    {
        panel.reset();
        ActorsManager& list = ActorsManager::instance();
        PlayController::instance().closeFile(PlayController::CloseForOpen);
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), true);
        devices.clear();
        KVTestEnableTrace(0);
        rectest::drain();
        env.reset();
    }

    // Starts a device whose hub reports `sensors` (decimal ids) and returns its actor.
    Actor* startKova(const std::string& sensors, uint32_t identity = 100001)
    {
        hubsim::Config c = devicekit::kovaHub("1.0.2.0", sensors);
        c.identityNumber = identity;
        return start(c);
    }
    Actor* start(const hubsim::Config& c)
    {
        devices.push_back(std::make_unique<Device>(c));
        Device& d = *devices.back();
        EXPECT_TRUE(facadetest::attach(d.equipment, d.ext));
        ActorsManager& list = ActorsManager::instance();
        const int before = list.actorCount();
        if (d.equipment.kova()) {
            EXPECT_TRUE(d.equipment.kova()->startCapture(0));
        } else {
            facadetest::UiLog ui;
            d.ext.setDelegate(&ui);
            EXPECT_TRUE(d.equipment.legacy()->startCapture());
            EXPECT_TRUE(ui.waitFor(1));
            EXPECT_TRUE(d.equipment.legacy()->startStreaming());
            EXPECT_TRUE(devicekit::processUntil([&] { return list.actorCount() > before; }));
            d.ext.setDelegate(nullptr);
        }
        EXPECT_TRUE(devicekit::processUntil([&] { return list.actorCount() > before; }));
        rectest::drain();
        return list.actorCount() > before ? list.actorAt(list.actorCount() - 1) : nullptr;
    }

    void makePanel()
    {
        panel.reset(new PropsPanel(nullptr, &view));
        panel->resize(270, 255);
    }

    static std::string idText(Actor* a) { return std::to_string(unsigned(a->actorId())); }
    const PropsPanel::Entry* entry(Actor* a) const
    {
        const auto it = panel->entries().find(unsigned(a->actorId()));
        return it == panel->entries().end() ? nullptr : &it->second;
    }
    template <class W> W* child(const char* name) const { return panel->findChild<W*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QComboBox* joints() const { return child<QComboBox>("jointCombox"); }

    // The actor's stored value of `key`, or "(none)".
    static std::string stored(Actor* a, const char* key)
    {
        ActorParamFile f;
        f.beginRead(a);
        QString v;
        const bool has = f.getString(QLatin1String(key), v);
        f.endRead();
        return has ? v.toStdString() : std::string("(none)");
    }
    static void store(Actor* a, const char* key, const QString& value)
    {
        ActorParamFile f;
        f.beginWrite(a);
        f.setString(QLatin1String(key), value);
        f.endWrite();
    }

    // The view reports the prop attached to `a`; the panel takes it on the GUI thread.
    void attached(Actor* a)
    {
        view.reportHasProps(idText(a), true);
        rectest::drain();
    }

    std::unique_ptr<rectest::Env> env;
    FakeView view;
    std::vector<std::unique_ptr<Device>> devices;
    std::unique_ptr<PropsPanel> panel;
};

}  // namespace propstest
