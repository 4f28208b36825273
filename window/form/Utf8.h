#pragma once

#include <QString>

#include <string_view>

namespace znatokus {

// The quiz's texts are UTF-8; what the widgets show is a QString.
inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace znatokus
