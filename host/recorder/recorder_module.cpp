// The entry point of the video recording module. The encoders and muxers it links are large,
// so the program loads this module only for a run that records; every other run starts
// without them.
#include <exception>
#include <string>

#include "host/recorder/recorder_module_abi.h"
#include "host/recorder/video_recorder.h"

extern "C" gm::Output* gmOpenVideoRecorder(const gm::RecordSettings* settings, std::string* error) {
    try {
        return new gm::VideoRecorder(*settings);
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "cannot start the video recorder";
    }
    return nullptr;
}
