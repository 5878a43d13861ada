#pragma once

namespace stepavg::platform {

// How many processors this process may run on (its affinity, where the system keeps one);
// at least 1.
unsigned usable_processor_count();

}  // namespace stepavg::platform
