/*
 * Paints each patient grid cell from the CellPaint that the model works out for it. The standard
 * item is then drawn through the widget's style with that background and text colour. The Mail
 * column also gets an envelope icon on top. Cells of any other model go to the base delegate
 * unchanged.
 */
#include "ui/patientgriddelegate.h"

#include "ui/patientlistmodel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace tv {

namespace {

// The envelope is at most 12 px high and 1.5 times as wide, centred in the cell. For example, a 20
// px cell gives h = min(16, 12) = 12, so the box is 18 × 12. Icons other than plain get a yellow
// fill and a bold red "?" or green "!" beside the box.
void draw_mail(QPainter& p, const QRect& cell, MailIcon icon)
{
    if (icon == MailIcon::none)
        return;
    const int h = std::min(cell.height() - 4, 12);
    const QRect r(cell.center().x() - h * 3 / 4, cell.center().y() - h / 2, h * 3 / 2, h);
    // save() and restore() keep the pen, brush, font and antialiasing set here from leaking into
    // the rest of the cell's painting.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x4A4A4A), 1));
    p.setBrush(icon == MailIcon::plain ? QColor(0xFFFFFF) : QColor(0xFFF4A0));
    p.drawRect(r);
    p.drawLine(r.topLeft(), QPoint(r.center().x(), r.center().y()));
    p.drawLine(r.topRight(), QPoint(r.center().x(), r.center().y()));
    if (icon != MailIcon::plain) {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(std::max(h - 2, 6));
        p.setFont(f);
        p.setPen(icon == MailIcon::question ? QColor(0xC00000) : QColor(0x007000));
        // The mark's box runs from just right of the envelope to the cell's right edge, at full
        // cell height.
        p.drawText(QRect(r.right() + 1, cell.top(), cell.right() - r.right(), cell.height()), Qt::AlignCenter,
                   icon == MailIcon::question ? QStringLiteral("?") : QStringLiteral("!"));
    }
    p.restore();
}

}

void PatientGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PatientListModel*>(index.model());
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The highlight is read from the incoming option, because the copy's Selected flag may be
    // cleared below.
    const bool highlighted = option.state & QStyle::State_Selected;
    const CellPaint cell = model->paint(index, highlighted);
    // A state colour wins: clearing Selected stops the style from painting the highlight over it.
    // With no state colour and no highlight from the rules, the cell gets no brush and no
    // highlight. Otherwise the style's own selection painting is kept.
    if (cell.hasBackground) {
        opt.backgroundBrush = QColor(QRgb(cell.background));
        opt.state &= ~QStyle::State_Selected;
    } else if (!cell.highlight) {
        opt.backgroundBrush = Qt::NoBrush;
        opt.state &= ~QStyle::State_Selected;
    }
    opt.palette.setColor(QPalette::Text, QColor(QRgb(cell.text)));
    const QWidget* widget = option.widget;
    // Falls back to the application style when the option names no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // The icon is drawn after the item so it lies on top of the background and text.
    if (index.column() == static_cast<int>(GridColumn::mail))
        draw_mail(*painter, option.rect, mail_icon(model->factsAt(index.row())));
}

}
