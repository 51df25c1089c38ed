// The one failure an output reports: a file or folder that could not be written.
#pragma once

#include <stdexcept>

namespace gm {

// An output that could not be written; the message says which and why, on one line.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace gm
