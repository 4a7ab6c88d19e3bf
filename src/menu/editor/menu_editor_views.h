#pragma once
// kivoMenu: the widgets of the menu editor window: a label that draws its
// caption exactly in the box the menu core gives it (so the editor and the
// rendered menu agree to the pixel), the picture area, and a colour box.
#include <QFrame>
#include <QWidget>

#include <functional>

#include "jobs/settings_records.h"

namespace kivo {

class TfrmKvMenu;

class MenuLabelView : public QWidget {
    Q_OBJECT
public:
    MenuLabelView(TfrmKvMenu* editor, int index, QWidget* parent);
    int index() const { return index_; }
    // Caption, font, place and size from ItemLabel(index).
    void ShowLabel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TfrmKvMenu* editor_;
    int index_;
    bool pressed_ = false;
    bool doublePress_ = false;  // the release after a double click is no click
};

class MenuPictureView : public QWidget {
    Q_OBJECT
public:
    MenuPictureView(TfrmKvMenu* editor, QWidget* parent);
    void ShowPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TfrmKvMenu* editor_;
};

class ColourBox : public QFrame {
    Q_OBJECT
public:
    explicit ColourBox(QWidget* parent);
    Colour colour() const { return colour_; }
    void SetColour(Colour colour);
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Colour colour_ = 0;
};

}  // namespace kivo
