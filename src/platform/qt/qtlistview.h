/*
 * Declares the ListView over a ListViewWidget. Positions run from 1 to count(), and items are
 * identified by ids that outlive changes of position.
 */
#pragma once

#include "platform/listview.h"

class ListViewWidget;
class QTreeWidgetItem;

// The ListView contract over a ListViewWidget. Each item keeps a never-reused id in its data.
class QtListView final : public ListView
{
public:
    explicit QtListView(ListViewWidget* widget) : m_widget(widget) {}

    int count() const override;
    QString text(int position) const override;
    void setText(int position, const QString& text) override;
    void add(const QString& text) override;
    void insert(int position, const QString& text) override;
    void remove(int position) override;
    void clear() override;

    int selectedIndex() const override;
    ListItemId selectedItem() const override;
    void select(int position) override;
    void ensureVisible(int position) override;
    ListItemId itemAt(int position) const override;
    int indexOf(ListItemId item) const override;
    ListItemId hitTest(QPoint point) const override;
    void setFocus() override;

    // This is public and static, so code holding a bare QTreeWidgetItem from the widget can read
    // the same id.
    static ListItemId idOf(const QTreeWidgetItem* item);

private:
    QTreeWidgetItem* item(int position) const; // 1 to count
    QTreeWidgetItem* newItem(const QString& text);

    ListViewWidget* m_widget;
    // This is the last id handed out, and newItem() increments it before each new item. Clearing
    // the list leaves it unchanged.
    ListItemId m_lastId = NoListItem;
};
