#include "map/images/BackgroundPicture.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include <QImageReader>
#include <QString>

namespace nocturna {
namespace {

constexpr std::int64_t kBytesPerPixel = 4;
constexpr std::int64_t kBytesPerMegabyte = std::int64_t{1} << 20;
// What Qt must be allowed to allocate for the largest plan, in its unit (megabytes).
constexpr int kPlanAllocationMb = static_cast<int>(
    (std::int64_t{kLargestPlanSide} * kLargestPlanSide * kBytesPerPixel + kBytesPerMegabyte - 1) /
    kBytesPerMegabyte);

// Qt's limit is process-wide: raised for one read and put back, so other pictures keep the
// default guard.
class AllocationLimit {
  public:
    explicit AllocationLimit(int megabytes) : previous_(QImageReader::allocationLimit()) {
        // 0 means no limit at all: leave that alone.
        if (previous_ != 0) {
            QImageReader::setAllocationLimit(std::max(previous_, megabytes));
        }
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }

    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

  private:
    int previous_;
};

BackgroundPicture Unreadable(std::string why) {
    BackgroundPicture result;
    result.outcome = BackgroundPicture::Outcome::Unreadable;
    result.failure = std::move(why);
    return result;
}

}  // namespace

BackgroundPicture ReadBackgroundPicture(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return {BackgroundPicture::Outcome::Missing, {}, {}};
    }
    // A FIFO would block the window for ever, a folder is no picture.
    if (!std::filesystem::is_regular_file(status)) {
        return Unreadable("не обычный файл");
    }
    QImageReader reader(QString::fromStdString(path.string()));
    // Qt's own refusal would only say the data cannot be read.
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t{size.width()} * size.height() >
                              std::int64_t{kLargestPlanSide} * kLargestPlanSide) {
        return Unreadable(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                          " точек: больше " + std::to_string(kLargestPlanSide) + "x" +
                          std::to_string(kLargestPlanSide));
    }
    QImage picture;
    {
        const AllocationLimit limit(kPlanAllocationMb);
        picture = reader.read();
    }
    if (picture.isNull()) {
        return Unreadable(reader.errorString().toStdString());
    }
    return {BackgroundPicture::Outcome::Read, std::move(picture), {}};
}

}  // namespace nocturna
