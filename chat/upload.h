// The operator's request to send a text file to the caller in mid-chat.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace parlance {

class DoorContext;

// Asks the operator, on the local screen only, for the name of the file to
// send; at most max_len characters are kept. Nothing when the operator gave
// up. The calling chat sends the file and repaints.
std::optional<std::string> UploadRequest(DoorContext& ctx, std::size_t max_len);

}  // namespace parlance
