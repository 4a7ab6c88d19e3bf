/*
 * Draws the menu editor's labels, picture and colour boxes and turns mouse events into calls on
 * the window. Labels and picture keep no copy of what they show: their Show methods take place and
 * size from the shared menu state, and painting reads that state again. A label reports its events
 * by index, while a colour box holds its own colour and reports through a callback.
 */
#include "menu/editor/menu_editor_views.h"

#include <QMouseEvent>
#include <QPainter>

#include "menu/editor/menu_editor_window.h"
#include "menu/menu_labels.h"

namespace kivo {

MenuLabelView::MenuLabelView(TfrmKvMenu* editor, int index, QWidget* parent)
    : QWidget(parent), editor_(editor), index_(index) {
    // Moves without the button end a drag, so the label must see them.
    setMouseTracking(true);
    // Only the strokes of the caption are painted, so the picture behind stays visible around
    // them.
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(index == 0 ? QStringLiteral("LabelText") : QStringLiteral("Label%1").arg(index));
}

void MenuLabelView::ShowLabel() {
    const MenuLabel& label = ItemLabel(index_);
    setGeometry(label.left, label.top, label.width(), label.height());
    setVisible(label.visible);
    update();
}

void MenuLabelView::paintEvent(QPaintEvent*) {
    const MenuLabel& label = ItemLabel(index_);
    QPainter painter(this);
    painter.setFont(LabelQFont(label.font()));
    painter.setPen(LabelQColor(label.font().color));
    // drawText takes the baseline, so the font's ascent puts the top of the text line at the top
    // of the box.
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()), QString::fromStdString(label.caption()));
}

void MenuLabelView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    // A fresh press starts a click of its own, also when the release of a
    // double click went to the font dialog it opened.
    doublePress_ = false;
}

void MenuLabelView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt delivers a double click as press, release, double click, release: the first release
    // counts as a click, the last does not. A release outside the label does not count either.
    const bool click = pressed_ && !doublePress_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    doublePress_ = false;
    if (click) editor_->LabelClick(index_);
}

void MenuLabelView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    doublePress_ = true;
    editor_->LabelDblClick(index_);
}

void MenuLabelView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // x and y are relative to the label, not to the window.
    editor_->LabelMouseMove(index_, (event->buttons() & Qt::LeftButton) != 0,
                            (event->modifiers() & Qt::ControlModifier) != 0, at.x(), at.y());
}

MenuPictureView::MenuPictureView(TfrmKvMenu* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("Image1"));
}

void MenuPictureView::ShowPicture() {
    const MenuPictureArea& p = MenuEditor().picture;
    setGeometry(p.left, p.top, p.width, p.height);
    update();
}

void MenuPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, MenuEditor().picture.bitmap);
}

void MenuPictureView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) editor_->Image1DblClick();
}

ColourBox::ColourBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
}

void ColourBox::SetColour(Colour colour) {
    colour_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, LabelQColor(colour));
    setPalette(pal);
}

void ColourBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The callback may be unset, and calling an empty std::function would throw.
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
}

}  // namespace kivo
