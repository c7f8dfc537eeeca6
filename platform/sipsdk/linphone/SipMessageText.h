// Reading header values out of the raw text of a SIP message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace SipMessageText {

// The value of the first header called `name` (case-insensitive; the compact
// forms of the standard headers count as their long names), with folded lines
// joined and surrounding blanks removed. Only the header part of the message is
// searched; nothing when the header is absent or the text is not a message.
std::optional<std::string> headerValue(std::string_view message, std::string_view name);

} // namespace SipMessageText
