#pragma once
// KIVOUnit1 (TForm1): the window layer's small shared helpers: text conversion
// at the Qt edge and the makers and setters of named controls that every page uses.
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QString>
#include <QVBoxLayout>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace kivo {

// The system's texts are single-byte strings with CR LF line breaks; Qt wants
// QString with plain line feeds. Conversions happen here, at the Qt edge.

// Text for a widget: CR LF (and a lone CR) become line feeds.
inline QString ToQ(const std::string& text) {
    QString q = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return q;
}

inline std::string FromQ(const QString& text) { return text.toLocal8Bit().toStdString(); }

inline const QColor SkyBlue{0xA6, 0xCA, 0xF0};  // clSkyBlue

// The sky-blue background of the program's own windows.
inline void SkyBlueBackground(QWidget* window) {
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, SkyBlue);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

// The window centred in the room the primary screen leaves free.
inline void CentreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

// Inside the option groups: the room a 800 x 600 screen leaves the pages is
// small, and the style's default margins would make the tallest page scroll.
inline const QMargins GroupMargins{8, 4, 8, 4};

// Gives `object` its system name (and a widget its hint).
template <class W>
W* Named(W* object, const char* name, const char* hint = nullptr) {
    object->setObjectName(name);
    if constexpr (std::is_base_of_v<QWidget, W>) {
        if (hint) object->setToolTip(ToQ(hint));
    }
    return object;
}

inline QCheckBox* Check(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
    return Named(new QCheckBox(QString::fromLatin1(text), parent), name, hint);
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
    return Named(new QPushButton(QString::fromLatin1(text), parent), name, hint);
}

// A wrapped plain-text note on a page.
inline QLabel* Note(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A radio group: a titled box holding one button per item, ids 0..n-1.
inline QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title,
                             std::initializer_list<const char*> items, const char* hint, QButtonGroup*& group) {
    auto* box = Named(new QGroupBox(QString::fromLatin1(title), parent), name, hint);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(GroupMargins);
    group = new QButtonGroup(box);
    group->setObjectName(name);
    int id = 0;
    for (const char* item : items) {
        auto* radio = new QRadioButton(QString::fromLatin1(item), box);
        radio->setObjectName(QString::fromLatin1(name) + QString::number(id));
        group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    return box;
}

inline void SelectRadio(QButtonGroup* group, int id) {
    if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

inline QComboBox* DropDown(QWidget* parent, const char* name, const char* hint, bool editable = false) {
    auto* combo = Named(new QComboBox(parent), name, hint);
    combo->setEditable(editable);
    return combo;
}

inline QLineEdit* ReadOnlyField(QWidget* parent, const char* name, const char* hint = nullptr) {
    auto* edit = Named(new QLineEdit(parent), name, hint);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

// A label followed by the widget, and an optional unit after it.
inline QHBoxLayout* Labelled(QWidget* parent, const char* label, QWidget* field, const char* unit = nullptr) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QString::fromLatin1(label), parent);
    caption->setBuddy(field);
    row->addWidget(caption);
    row->addWidget(field);
    if (unit) row->addWidget(new QLabel(QString::fromLatin1(unit), parent));
    row->addStretch(1);
    return row;
}

// Shows `text` in a list: an editable list takes any text, a fixed one only
// an item it holds (another text selects nothing).
inline void SetComboText(QComboBox* combo, const std::string& text) {
    const QString q = ToQ(text);
    if (combo->isEditable()) {
        const int index = combo->findText(q);
        if (index >= 0) combo->setCurrentIndex(index);
        combo->setEditText(q);
    } else {
        combo->setCurrentIndex(combo->findText(q));
    }
}

}  // namespace kivo
