#pragma once
// Window tests: answers to the modal boxes and dialogs a handler opens, given
// before the handler runs and carried out once the modal window is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <functional>

namespace kivo::test {

// Runs `action` on the next modal window, once it is up.
inline void OnModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            OnModal(action);
            return;
        }
        action(modal);
    });
}

// Accepts the next modal file dialog with `typed` in its file name field,
// or cancels it when `typed` is empty; `check` sees the dialog first.
inline void AnswerFileDialog(const QString& typed, std::function<void(QFileDialog*)> check) {
    OnModal([typed, check](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        check(dialog);
        if (typed.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(typed);
        static_cast<QDialog*>(dialog)->accept();
    });
}

}  // namespace kivo::test
