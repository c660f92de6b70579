#include "map/images/PngList.h"

#include <atomic>

#include "map/images/SetImage.h"

namespace nocturna {
namespace {

// Revisions are unique across sets, so a cache keyed by set and revision never mistakes a
// set made at a freed set's address for the old one.
std::uint64_t NextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

TPngList::TPngList(int width, int height)
    : width_(width), height_(height), revision_(NextRevision()) {}

const QImage& TPngList::Placeholder() const {
    if (placeholder_.isNull()) {
        placeholder_ = PlaceholderImage(width_, height_);
    }
    return placeholder_;
}

const QImage& TPngList::Image(std::size_t index) const {
    return index < images_.size() ? images_[index].image : Placeholder();
}

const std::string& TPngList::FileName(std::size_t index) const {
    static const std::string kNone;
    return index < images_.size() ? images_[index].fileName : kNone;
}

const QImage& TPngList::ListImage(std::size_t index) const {
    return index < images_.size() ? images_[index].listImage : Placeholder();
}

void TPngList::Add(QImage image, std::string fileName) {
    QImage listImage =
        image.size() == QSize(width_, height_)
            ? image
            : image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.push_back({std::move(image), std::move(listImage), std::move(fileName)});
    revision_ = NextRevision();
}

void TPngList::Assign(TPngList&& other) {
    width_ = other.width_;
    height_ = other.height_;
    images_ = std::move(other.images_);
    placeholder_ = QImage();
    revision_ = NextRevision();
}

}  // namespace nocturna
