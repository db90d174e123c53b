#pragma once

#include <optional>
#include <string_view>

namespace inkora {

// The value whose stable name (keyOf) is key, nullopt when none is. Walks the values up from 0 until keyOf
// gives an empty name, so it serves contiguous enums whose key function is a switch: the compiler then names
// a value added without a key.
template <typename Enum>
std::optional<Enum> EnumFromKey(std::string_view (*keyOf)(Enum), std::string_view key) {
    for (int i = 0;; ++i) {
        const std::string_view name = keyOf(static_cast<Enum>(i));
        if (name.empty())
            return std::nullopt;
        if (name == key)
            return static_cast<Enum>(i);
    }
}

} // namespace inkora
