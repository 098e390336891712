// Stand-in for the upload request until its prompt is built: the request
// is abandoned at once and the chat goes on as after an Esc in the prompt.
#include "chat/upload.h"

namespace parlance {

std::optional<std::string> UploadRequest(DoorContext&, std::size_t) { return std::nullopt; }

}  // namespace parlance
