/*
 * Paints a tree cell from what the model returns for it and takes the cell's size from the model
 * too.
 */
#include "dialogs/StyleItemDelegate.h"

#include <QPixmap>

CStyleItemDelegate::CStyleItemDelegate(QObject* parent) : QItemDelegate(parent) {}

CStyleItemDelegate::~CStyleItemDelegate() = default;

void CStyleItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The option is const, so the font is changed in a copy.
    QStyleOptionViewItem cell(option);
    cell.font.setPointSize(9);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    // The background goes first, or it would cover the text and the picture. Both get the whole
    // cell.
    drawBackground(painter, cell, index);
    drawDisplay(painter, cell, cell.rect, text);
    drawDecoration(painter, cell, cell.rect, picture);
}

QSize CStyleItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return index.data(Qt::SizeHintRole).toSize();
}
