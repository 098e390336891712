// Placeholder for paging until the paging subsystem lands: returns at once.
#include "paging/page.h"

namespace parlance {

void PageSysop(DoorContext&) {}

}  // namespace parlance
