#pragma once
// A digits-only field with a mask: between minDigits and maxDigits digits.
// Typing is limited to digits and to maxDigits; a field left with fewer than
// minDigits digits is padded with leading zeros, so its value stays what was
// typed and the mask is met (an empty field reads as zero).
#include <QLineEdit>

namespace kivo {

class DigitsEdit : public QLineEdit {
    Q_OBJECT
public:
    DigitsEdit(int minDigits, int maxDigits, QWidget* parent = nullptr);
    int minDigits() const { return minDigits_; }
    int maxDigits() const { return maxDigits_; }

private:
    int minDigits_;
    int maxDigits_;
};

}  // namespace kivo
