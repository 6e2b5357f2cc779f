#pragma once

#include <QStyledItemDelegate>

namespace tv {

// Paints the patient grid's cells by the list's colour rules: a state colour wins over the
// highlight of the current row, and the Mail column shows its icon.
class PatientGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}
