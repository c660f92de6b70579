#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QImage>

#include "map/MapReadReport.h"
#include "map/PictureChoice.h"

namespace nocturna {

// The map's six built-in pictures: the defaults that are part of the program (16 x 16 unit
// lamps, 20 x 20 station masts, held as program resources), each replaced per map by the
// picture file its map names.
class BuiltinPictures {
  public:
    using Paths = std::array<std::string, kBuiltinPictureCount>;

    // Every picture at its default.
    BuiltinPictures();

    const QImage& Picture(BuiltinPicture picture) const;
    static QImage DefaultPicture(BuiltinPicture picture);

    // Takes a map's picture files (in BuiltinPicture order): an empty path gives the
    // default; a file that no longer exists gives the default and its path is cleared, so
    // the next save writes it empty; a file that exists but holds no picture gives the
    // default and keeps its path. Each fallback is noted.
    void Apply(Paths& paths, MapReadReport& report);
    // Every picture back at its default.
    void Reset();

    // Changes whenever a picture changes, for caches of converted pictures.
    std::uint64_t Revision() const { return revision_; }

  private:
    std::array<QImage, kBuiltinPictureCount> pictures_;
    std::uint64_t revision_ = 0;
};

}  // namespace nocturna
