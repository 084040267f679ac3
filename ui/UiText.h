#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace pst {

// The core's texts are UTF-8.
inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string U8(const QString& text) { return text.toStdString(); }

}  // namespace pst
