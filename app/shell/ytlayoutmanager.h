#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantList>

class QSettings;

// One window arrangement, as the main window captures and applies it.
struct LayoutContent
{
    bool showStatusBar = true;
    bool showMenu = true;
    bool showSceneViewToolbar = true;
    bool showCaptureToolbar = true;
    QByteArray mainWindowStatus;  // QMainWindow::saveState, version 0
    int windowState = 2;          // Qt window-state flags without the minimised flag
    QRect geometry;               // null while maximised
};

// The named window layouts in the settings store under "UILayout3/": the ordered ids,
// the current and the next free id, and per layout its name and its default and user
// contents. The four built-in layouts come from compiled-in state resources.
class YTLayoutManager : public QObject
{
    Q_OBJECT
public:
    explicit YTLayoutManager(QObject* parent = nullptr);
    // Writes the three properties.
    ~YTLayoutManager() override;

    void initDefaultLayouts();
    QVariantList allLayouts() const { return layouts_; }
    QList<int> layoutIds() const;
    QString layoutName(int id) const;
    // The four layouts the program brings (ids 0 to 3): they can be reset, never deleted.
    static bool isBuiltIn(int id) { return id >= 0 && id < kBuiltInCount; }
    static constexpr int kBuiltInCount = 4;
    int newLayout(const QString& name, const LayoutContent& content);
    void removeLayout(int id);
    void setCurrentLayout(int id) { currentId_ = id; }
    int currentLayout() const { return currentId_; }
    int nextId() const { return nextId_; }
    void saveCurrentLayout(const LayoutContent& content);
    void loadCurrentUser(LayoutContent& out) const;
    void loadCurrentDefault(LayoutContent& out) const;
    void readUserLayout(int id, LayoutContent& out) const;

    static constexpr const char* kBuiltInNames[4] = {"Full Function", "Editing", "Capture", "Replay and Demo"};
    static constexpr const char* kBuiltInResources[4] = {
        ":/layout/resources/layout/full_layout", ":/layout/resources/layout/editing_layout",
        ":/layout/resources/layout/capture_layout", ":/layout/resources/layout/play_layout"};

private:
    static QString contentPrefix(int id, const char* which);
    void readContent(const QString& prefix, LayoutContent& out) const;
    void writeContent(const QString& prefix, const LayoutContent& content);
    void writeLayout(int id, const QString& name, const LayoutContent& content);
    void loadProperties();
    void saveProperties();
    QSettings* store() const;

    int currentId_ = 0;
    int nextId_ = 4;
    QVariantList layouts_;
};
