#pragma once

namespace stepavg {

// How many processors this process may run on (its affinity, where the system has one); at least 1.
unsigned usable_processor_count();

}  // namespace stepavg
