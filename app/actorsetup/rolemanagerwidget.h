#pragma once
// The "Body Size Manager": the body-size profiles as a tree (a row per profile with its
// twelve segment lengths), edited in place; a tool bar adds, deletes, exports and imports
// profiles. Every change goes through the body-dimension manager.
#include "zusdk/zuapplication.h"

#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class BodyDimension;
class BodyDimensionManager;
class BodySizeBrowser;
class QMenu;
class QToolBar;
class QTreeWidgetItem;
struct BodySegmentLengths;

class RoleManagerWidget : public QWidget, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    explicit RoleManagerWidget(QWidget* parent = nullptr);
    ~RoleManagerWidget() override;

    QToolBar* toolBar() const { return toolBar_; }
    BodySizeBrowser* tree() const { return tree_; }
    QLineEdit* editor() const { return editor_.data(); }
    // The profile a row (or its parent) stands for, null when none.
    BodyDimension* profileOf(QTreeWidgetItem* row) const;
    // The row of a profile, null when none.
    QTreeWidgetItem* rowOf(BodyDimension* profile) const;
    // The context menu of a profile row (null for any other row); the caller runs it.
    QMenu* contextMenuFor(QTreeWidgetItem* row);

    // A name unique among the first `rows` profiles of the manager's list (`changed` tells
    // whether it differs from `name`).
    static QString uniqueName(const QString& name, int rows, bool* changed = nullptr);
    // The segment rows' fields of the lengths, in row order.
    static double& segment(BodySegmentLengths& lengths, int row);

    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;
    void OnLanguageChanged() override;

public slots:
    void slotOnItemDoubleClicked(QTreeWidgetItem* item, int column);
    void slotOnItemPressed(QTreeWidgetItem* item, int column);
    void slotOnEditingFinished();
    void slotOnRename();
    void slotOnAddBody();
    void slotOnDeleteBody();
    void slotOnImportBody();
    void slotOnExport();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static BodyDimensionManager* bodies();
    static int message(const QString& text, int type, bool overMainWindow);
    QTreeWidgetItem* makeRow(BodyDimension* profile);
    QTreeWidgetItem* selectedProfileRow() const;
    void closeEditor(int column);

    QToolBar* toolBar_ = nullptr;
    BodySizeBrowser* tree_ = nullptr;
    QMap<QTreeWidgetItem*, BodyDimension*> rows_;
    QPointer<QLineEdit> editor_;
    QTreeWidgetItem* editedRow_ = nullptr;
    int editedColumn_ = 0;
    QList<std::function<void()>> retranslations_;
    ZUApplication* app_ = nullptr;
};
