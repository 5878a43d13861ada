#include "reading/compressed/inflater.hpp"

namespace stepavg {

// ISA-L first: its inflate takes about half of zlib's time, and the inflating thread is the
// pace of a run on a gzip in-file. zlib where ISA-L is missing, as in the cross builds.
std::unique_ptr<inflater> make_gzip_inflater() {
    if (std::unique_ptr<inflater> isal = make_isal_gzip_inflater()) return isal;
    return make_zlib_gzip_inflater();
}

}  // namespace stepavg
