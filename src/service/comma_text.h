#pragma once
// Comma lists as the Windows string lists read them: commas and blanks separate the items, double
// quotes group an item (a doubled quote inside stands for one quote). Used for the project lines of
// the login reply and for the competition lists of the XML channels.

#include <string>
#include <string_view>
#include <vector>

namespace service {

// Control characters count as blanks. A comma at the very end adds an empty item; an empty text gives
// no items; an unclosed quote takes the rest of the text.
std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace service
