// Writing a whole buffer to a descriptor, one way for the programs and the
// stand-in. Nothing here knows the product.
#pragma once

#include <string_view>

namespace writeall {

// Writes all of content at fd's offset (again after EINTR); false on
// failure, with errno set (ENOSPC when the descriptor takes no more bytes).
bool writeAll(int fd, std::string_view content);

} // namespace writeall
