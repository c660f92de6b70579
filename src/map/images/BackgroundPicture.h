#pragma once

#include <filesystem>
#include <string>

#include <QImage>

namespace nocturna {

// The map's background: a site plan or a street map, often far larger than the pictures Qt
// reads by default (it refuses anything above 128 MB decoded, a 6000 x 6000 plan).
// Plans of up to this side squared pixels are read whole, at four bytes a pixel.
inline constexpr int kLargestPlanSide = 20000;

struct BackgroundPicture {
    enum class Outcome {
        // No path.
        None,
        Read,
        // No file at the path.
        Missing,
        // A file that is no picture Qt can read, or one too large, damaged or not a regular
        // file; `failure` says why.
        Unreadable,
    };

    Outcome outcome = Outcome::None;
    QImage picture;
    std::string failure;
};

// Reads the picture at `path` (the format from its content, as the original did). The
// allocation limit is raised only while the plan is read.
BackgroundPicture ReadBackgroundPicture(const std::filesystem::path& path);

}  // namespace nocturna
