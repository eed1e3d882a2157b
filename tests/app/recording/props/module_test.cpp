// The props module: its dock on the right, titled and re-titled with the language, and its
// panel released with it.
#include "app/recording/propssettingmodule.h"
#include "tests/app/recording/props/props_env.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTranslator>

using namespace propstest;

namespace {

// Knows a single text, the dock's title in the context QObject. For any other it returns a null
// string, which Qt takes as not translated.
class TitleTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return QByteArray(context) == "QObject" && QByteArray(source) == "Prop Settings" ? QStringLiteral("Requisiten")
                                                                                         : QString();
    }
    // No translation file is loaded, so the base class would report the translator as empty, and
    // Qt sends no language change event when an empty one is installed.
    bool isEmpty() const override { return false; }
};

TEST_F(PropsTest, TheModulePutsThePanelInTheRightDockAndTitlesIt)
{
    auto* module = new Propssettingmodule(&view);
    ASSERT_TRUE(module->initialize(env->sdk.get()));
    DockPanel* dock = env->sdk->uiManager()->dockPanel(QStringLiteral("PropsSettingPanel"));
    ASSERT_EQ(dock, module->dock());
    ASSERT_NE(dock->dockWidget(), nullptr);
    EXPECT_EQ(dock->dockWidget()->objectName(), QStringLiteral("PropsSettingPanel"));
    EXPECT_EQ(env->host.window.dockWidgetArea(dock->dockWidget()), Qt::RightDockWidgetArea);
    EXPECT_EQ(dock->dockWidget()->windowTitle(), QStringLiteral("Prop Settings"));
    EXPECT_TRUE(dock->dockWidget()->isAncestorOf(module->panel()));

    TitleTranslator words;
    QCoreApplication::installTranslator(&words);
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(dock->dockWidget()->windowTitle(), QStringLiteral("Requisiten"));
    // The translator is local to the test, so it is taken out here; the next notification must
    // bring the source text back.
    QCoreApplication::removeTranslator(&words);
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(dock->dockWidget()->windowTitle(), QStringLiteral("Prop Settings"));

    // Taken while the module still exists. A QPointer turns null when its object is destroyed,
    // which shows below that the panel went with the module.
    QPointer<PropsPanel> panel = module->panel();
    module->shutdown();
    module->release();
    EXPECT_TRUE(panel.isNull());
}

}  // namespace
