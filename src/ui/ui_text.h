#pragma once
// The system's texts are single-byte strings with CR LF line breaks; Qt wants
// QString with plain line feeds. Conversions happen here, at the Qt edge.
#include <QString>
#include <string>

namespace kivo {

// Text for a widget: CR LF (and a lone CR) become line feeds.
inline QString ToQ(const std::string& text) {
    QString q = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return q;
}

inline std::string FromQ(const QString& text) { return text.toLocal8Bit().toStdString(); }

}  // namespace kivo
