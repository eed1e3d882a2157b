#pragma once
// The channel tree of the visualizer: one checkable group per channel group of the data
// source, one checkable child per component. Ticking a channel adds its curve for every
// selected joint row; unticking removes it.
#include <QStringList>
#include <QTreeWidget>

#include <array>

class YTDataVlCanvasWidget;

class YTDataVlTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    enum ItemKind { GroupItem = 0, ChannelItem = 1 };
    static constexpr int kKindRole = Qt::UserRole;
    static constexpr int kChannelRole = Qt::UserRole + 1;

    explicit YTDataVlTreeWidget(YTDataVlCanvasWidget* plot, QWidget* parent = nullptr);

    void buildBvhChannels();
    void buildCalculationChannels();
    // Channels ("@AngleX") ticked in any group, and in the first group only.
    QStringList checkedChannels() const;
    QStringList checkedDisplacementChannels() const;
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    void clearRowSelection();
    void uncheckAll();
    // The group or channel item of a text ("@Angle", "@AngleX"), or null.
    QTreeWidgetItem* itemOf(const QString& text) const;
    // Group texts again in the language of the moment.
    void retranslate();

public slots:
    void dataItemClick(QTreeWidgetItem* item, int nCol);

private:
    void build(int source);
    void applyChannel(const QString& channel, bool on);

    YTDataVlCanvasWidget* plot_;
    std::array<bool, 59> rows_{};
    int source_ = 0;
};
