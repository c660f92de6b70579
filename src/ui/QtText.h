#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

namespace nocturna::app {

// Inside the program text is UTF-8; widgets hold QString. These are the only conversions.

inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string S(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString Number(std::int64_t value) {
    return QString::number(value);
}

}  // namespace nocturna::app
