// A folder an output writes its files into (--frames, --stems), made if missing with the
// folders on the way. A folder the run made goes again, if it is empty, unless its output is
// kept: when the output is dropped unfinished, or a second stop signal ends the program.
#pragma once

#include <string>

namespace gm {

class OutputFolder {
  public:
    // `what` names the output's files in messages ("frames", "stems"). Throws OutputError when
    // the path is not a folder or cannot be made.
    OutputFolder(const std::string& path, const std::string& what);
    // Unless kept: removed if the run made it and it is empty.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return path_; }
    // The output is whole: the folder stays (while the run holds its outputs' names, once it
    // commits them).
    void keep();

  private:
    std::string path_;
    bool made_ = false;
    bool kept_ = false;
    int slot_ = -1; // for removal if the program is ended at once
};

} // namespace gm
