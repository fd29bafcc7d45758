// The table of English and Russian texts of the library's own result codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace telvex {

// The text of a code without the closing CR LF; empty when the table has none for the language.
std::u16string_view messageText(std::int32_t code, std::uint32_t language);

} // namespace telvex
