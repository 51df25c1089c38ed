// Writes a scanned-out frame as an 8-bit indexed PNG carrying the frame's 256-colour palette:
// the pixels stay DAC indices, so the file is the frame exactly, in both screen modes. The files
// hold no time stamp or other varying data, so the same frame always gives the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include "host/outputs/output_error.h"
#include "machine/board/scanout.h"

namespace gm {

// Writes `frame` to `file` (opened for binary writing); `name` is for error messages.
void writeIndexedPng(std::FILE* file, const std::string& name, const IndexedFrame& frame);
// Creates or replaces `path` with the frame, whole: until it is, the old file stays.
void writeIndexedPngFile(const std::string& path, const IndexedFrame& frame);

} // namespace gm
