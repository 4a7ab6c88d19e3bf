#pragma once
// KIVOUnit1 (TForm1): the masked edit fields.
// A digits-only field with a mask: between minDigits and maxDigits digits.
// Typing is limited to digits and to maxDigits; a field left with fewer than
// minDigits digits is padded with leading zeros, so its value stays what was
// typed and the mask is met (an empty field reads as zero).
#include <QLineEdit>

class QFocusEvent;

namespace kivo {

class DigitsEdit : public QLineEdit {
    Q_OBJECT
public:
    DigitsEdit(int minDigits, int maxDigits, QWidget* parent = nullptr);
    int minDigits() const { return minDigits_; }
    int maxDigits() const { return maxDigits_; }

Q_SIGNALS:
    // The focus went to another control of the window, typed into or not,
    // after the mask has been met. Return, and a window losing the focus to
    // another window, leave nothing.
    void left();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int minDigits_;
    int maxDigits_;
};

}  // namespace kivo
