// Silences the process's standard error while it lives. The display and sound libraries print
// their own complaints while SDL probes for a display or an audio device; the program says what
// matters in one line of its own.
#pragma once

namespace gm {

class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

} // namespace gm
