#pragma once
// The recordings of the work directory: listed from disk and kept in step with it; a
// double click opens one; rename and delete act on the whole set (.raw, .xml, .fcd, .avi);
// the file browser shows the folder or the recording.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "zucore/solver/playcontroller.h"
#include "zusdk/zuapplication.h"

class QAction;
class QFileSystemWatcher;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class WorkDirWidget : public QWidget, public ZUApplication::IDelegate, public zucore::solver::PlayController::IDelegate
{
    Q_OBJECT
public:
    // Item data: the listed base name (the old name of a rename) and the file's full path.
    static constexpr int kBaseRole = Qt::UserRole;
    static constexpr int kPathRole = Qt::UserRole + 1;
    // Settings key: whether deleting asks first (0: not).
    static const char* const kConfirmDeleteKey;

    explicit WorkDirWidget(QWidget* parent = nullptr);
    ~WorkDirWidget() override;

    QTreeWidget* tree() const { return m_tree; }
    QToolBar* toolBar() const { return m_toolBar; }
    QFileSystemWatcher* watcher() const { return m_watcher; }
    QString openedName() const { return m_openedName; }
    QTreeWidgetItem* renameItem() const { return m_renameItem; }
    // How often the list was read from disk.
    int refreshCount() const { return m_refreshes; }

    // The context menu for the current item (null without one); the caller owns it.
    QMenu* createContextMenu();
    // Whether an item belongs to the recording that is open in the play controller.
    bool isOpenRecording(const QTreeWidgetItem* item) const;
    // Selects the first item whose base name and type match the path's (any case).
    void selectByPath(const QString& path);

    // Test hooks: the second-click interval (1000 ms) and the delay before a refresh that
    // follows changes on disk (100 ms).
    void setClickInterval(int ms);
    void setRefreshDelay(int ms);

    // ZUApplication::IDelegate
    void OnEndRecord(const QString& path) override;
    void OnLanguageChanged() override;
    void OnWorkDirectoryChanged(const QString& absolutePath) override;
    // PlayController::IDelegate (GUI thread)
    void fileOpening(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void openFailed(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void fileOpened(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void fileClosing(int reason, zucore::solver::PlayController* c) override;

public slots:
    void onUpdateList();
    void onCheckRaw(bool on);
    void onCheckFcd(bool on);
    void onOpenFolder();
    void onOpenRawFilePropertyDlg();
    void onOpenFile();
    void onOpen();
    void onRename();
    void onDelete();
    void onShowInFolder();
    void onDirFileChanged(const QString& path);
    void on_treeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);
    void onIntervalClicked();
    void onItemEndEdit();
    void onItemChanged(QTreeWidgetItem* item, int column);

signals:
    void sig_onTranslate();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString directory() const;
    void warn(const QString& text);
    void restoreOldName(QTreeWidgetItem* item);
    void finishRename(QTreeWidgetItem* item);
    void afterDiskChange();
    void setBusy(bool busy);

    QToolBar* m_toolBar = nullptr;
    QToolButton* m_filterButton = nullptr;
    QAction* m_rawAction = nullptr;
    QAction* m_fcdAction = nullptr;
    QAction* m_openFileAction = nullptr;
    QAction* m_openFolderAction = nullptr;
    QAction* m_propertyAction = nullptr;
    QTreeWidget* m_tree = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_clickTimer = nullptr;
    QTimer* m_refreshTimer = nullptr;

    QString m_openedName;
    bool m_listRaw = true;
    bool m_listFcd = false;
    bool m_editorOpen = false;
    int m_refreshes = 0;
    bool m_endEditPending = false;
    bool m_firstClickPending = true;
    QTreeWidgetItem* m_renameItem = nullptr;
    int m_renameColumn = -1;
    QString m_editedText;
    QString m_lastClickedName;
    QStringList m_previousNames;
    QString m_newName;
};
