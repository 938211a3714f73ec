// Whether the image functions can work: the media engine asks once when it starts, and every image
// function finds the answer here.
#pragma once

#include "base/status.h"

namespace vell::images {

// The oldest imaging framework the image functions work with (4.0).
inline constexpr uint32_t kOldestImagingVersion = 0x04000000;

// Checks the framework's version and that a JPEG exporter writes an image; the outcome is kept for
// ImagingReady. -2005 without a JPEG exporter, -50 for a framework version below 4.0.
Status ProbeImaging(uint32_t frameworkVersion);
bool ImagingReady();

} // namespace vell::images
