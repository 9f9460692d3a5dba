#pragma once

#include <QItemDelegate>

// Draws a row of the style tree: the label in 9-point text, the sample
// picture, and the size the model gives for each cell.
class CStyleItemDelegate final : public QItemDelegate {
public:
    explicit CStyleItemDelegate(QObject* parent = nullptr);
    ~CStyleItemDelegate() override;

    // The label in 9-point text and the sample picture of the cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The model's size hint; an invalid size when it gives none.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
