/*
 * Carries out every ListItems call on one QStringList; a list given to the constructor becomes the
 * items in the same order, and texts() returns them all by const reference.
 */
#pragma once

#include "platform/listitems.h"

#include <QStringList>

// The URL list's items without a view, for running without windows.
class StringListItems final : public ListItems
{
public:
    StringListItems() = default;
    explicit StringListItems(QStringList texts) : m_texts(std::move(texts)) {}

    int count() const override;
    QString text(int position) const override;
    void setText(int position, const QString& text) override;
    void add(const QString& text) override;
    void insert(int position, const QString& text) override;
    void remove(int position) override;
    void clear() override;

    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
};
