/*
 * Lists the set folders found in one kind folder and shows the selected set's images stacked in a
 * side column. sets_ holds the folders in list order, so a list row is also an index into sets_,
 * and Rebuild refreshes both together from disk. Each selection change made through the list
 * re-lays the previews, then calls onSelectionChanged. Rebuild does both itself, because it
 * silences the list while refilling it.
 */
#include "views/map/ImageSetBrowser.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

#include "map/ImageSetFolders.h"
#include "map/images/SetImage.h"
#include "ui/QtText.h"

namespace nocturna::app {
namespace {

// The first preview's top, and the previews' left.
constexpr int kPreviewTop = 16;
// The column's left margin; it is also added on the right when the minimum width is computed.
constexpr int kPreviewLeft = 8;
// The previews' column keeps this width while no set is shown.
constexpr int kPreviewRoom = 48;

}  // namespace

ImageSetBrowser::ImageSetBrowser(ImageSetKind kind, std::filesystem::path kindFolder,
                                 int previewGap, QWidget* parent)
    : QWidget(parent), kind_(kind), kindFolder_(std::move(kindFolder)), previewGap_(previewGap) {
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    previewArea_ = new QWidget(this);
    // For example, 48 + 2 * 8 = 64 pixels wide before any set is shown.
    previewArea_->setMinimumWidth(kPreviewRoom + 2 * kPreviewLeft);
    // One hidden label per image of the kind. Their count fixes how many files ShowPreviews asks
    // the set folder for.
    for (std::size_t i = 0; i < ImagesOfKind(kind); ++i) {
        auto* preview = new QLabel(previewArea_);
        preview->hide();
        previews_.push_back(preview);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addWidget(previewArea_);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        ShowPreviews();
        if (onSelectionChanged) {
            onSelectionChanged();
        }
    });
    // Runs after the connection is made. onSelectionChanged is still empty at this point, so only
    // the previews are laid out.
    Rebuild();
}

void ImageSetBrowser::Rebuild() {
    sets_ = ListImageSets(kindFolder_);
    // Blocking signals keeps clear, addItem and clearSelection from each running the change
    // handler. One ShowPreviews and one callback follow instead.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const std::filesystem::path& set : sets_) {
        list_->addItem(Q(set.filename().string()));
    }
    list_->clearSelection();
    // The current row is reset too, so no item stays current while unselected.
    list_->setCurrentRow(-1);
    ShowPreviews();
    if (onSelectionChanged) {
        onSelectionChanged();
    }
}

void ImageSetBrowser::Select(const std::string& name) {
    const auto found = std::find_if(sets_.begin(), sets_.end(), [&name](const auto& set) {
        return set.filename().string() == name;
    });
    if (found == sets_.end()) {
        ClearSelection();
        return;
    }
    // The row equals the set's index because the list was filled from sets_ in the same order.
    list_->setCurrentRow(static_cast<int>(found - sets_.begin()));
}

void ImageSetBrowser::ClearSelection() {
    list_->clearSelection();
    list_->setCurrentRow(-1);
}

std::string ImageSetBrowser::SelectedName() const {
    const std::filesystem::path folder = SelectedFolder();
    return folder.empty() ? std::string() : folder.filename().string();
}

std::filesystem::path ImageSetBrowser::SelectedFolder() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return {};
    }
    // The row is also checked against sets_, giving an empty path if the list and the vector ever
    // disagree.
    const int row = list_->row(selected.front());
    return row >= 0 && static_cast<std::size_t>(row) < sets_.size()
               ? sets_[static_cast<std::size_t>(row)]
               : std::filesystem::path();
}

std::vector<std::string> ImageSetBrowser::Names() const {
    std::vector<std::string> names;
    for (const std::filesystem::path& set : sets_) {
        names.push_back(set.filename().string());
    }
    return names;
}

void ImageSetBrowser::ShowPreviews() {
    const std::filesystem::path folder = SelectedFolder();
    // With no selection, every entry is empty, so every label is hidden below.
    const auto files = folder.empty()
                           ? std::vector<std::optional<std::filesystem::path>>(previews_.size())
                           : ImageSetFiles(folder, previews_.size());
    int top = kPreviewTop;
    int width = kPreviewRoom;
    for (std::size_t i = 0; i < previews_.size(); ++i) {
        QLabel* preview = previews_[i];
        // A missing file and an image that fails to load both hide the label, and the next image
        // moves up with no gap left.
        const QImage image = files[i] ? LoadSetImage(*files[i], false) : QImage();
        if (image.isNull()) {
            preview->hide();
            continue;
        }
        preview->setPixmap(QPixmap::fromImage(image));
        // Each label takes its image's own size at the current top.
        preview->setGeometry(kPreviewLeft, top, image.width(), image.height());
        preview->show();
        // Example with a gap of 8: images 32 and 24 high are placed at tops 16 and 56, and top
        // ends at 88.
        top += image.height() + previewGap_;
        width = std::max(width, image.width());
    }
    // The minimum height is the final top, which includes one trailing gap. The width is the
    // widest image, never below 48, plus both margins.
    previewArea_->setMinimumSize(width + 2 * kPreviewLeft, top);
}

}  // namespace nocturna::app
