#include "ui/masked_edit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QValidator>

namespace kivo {

namespace {

class DigitsValidator : public QValidator {
public:
    DigitsValidator(int minDigits, int maxDigits, QObject* parent)
        : QValidator(parent), min_(minDigits), max_(maxDigits) {}

    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
        if (input.size() > max_) return Invalid;
        return input.size() < min_ ? Intermediate : Acceptable;
    }

    void fixup(QString& input) const override {
        QString digits;
        for (QChar c : input)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        digits.truncate(max_);
        while (digits.size() < min_) digits.prepend(QLatin1Char('0'));
        input = digits;
    }

private:
    int min_;
    int max_;
};

}  // namespace

DigitsEdit::DigitsEdit(int minDigits, int maxDigits, QWidget* parent)
    : QLineEdit(parent), minDigits_(minDigits), maxDigits_(maxDigits) {
    setValidator(new DigitsValidator(minDigits, maxDigits, this));
    setMaxLength(maxDigits);
    // Wide enough for the mask's digits at any font size, no wider.
    const QFontMetrics fm(font());
    setFixedWidth(fm.horizontalAdvance(QString(maxDigits + 1, QLatin1Char('0'))) + 16);
}

void DigitsEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The line edit's own editingFinished comes only after a change by the
    // user; a field's handler runs on every exit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (!hasAcceptableInput()) return;
    Q_EMIT left();
}

}  // namespace kivo
