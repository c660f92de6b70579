/*
 * Makes the scene items for map objects and links, and converts their images to pixmaps on demand.
 * Each new item takes the next z value before it is added, so newer items lie above older ones,
 * and the caller owns it through the returned unique_ptr. Pixmaps are cached per set and index, or
 * for all built-in pictures together, and are rebuilt when their source's Revision changes.
 */
#include "map/scene/MapScene.h"

#include <QFontMetrics>
#include <QString>

#include "map/MapLink.h"
#include "map/images/PngList.h"
#include "map/scene/MapLinkItem.h"
#include "map/scene/MapPictureItem.h"

namespace nocturna {
namespace {

constexpr int kLinkFontPoints = 8;

}  // namespace

MapScene::MapScene(const BuiltinPictures& builtins)
    : builtins_(builtins), linkFont_(QStringLiteral("Arial"), kLinkFontPoints) {
    // Thousands of pictures placed once and seldom moved: the default index finds the item
    // under the mouse without visiting them all.
    scene_.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
}

MapScene::~MapScene() = default;

std::unique_ptr<MapPicture> MapScene::CreatePicture(const PictureChoice& picture) {
    auto item = std::make_unique<MapPictureItem>(*this);
    item->Show(picture);
    // Show runs before addItem, so the item enters the scene with its pixmap and size already set.
    item->BringToFront();
    scene_.addItem(item.get());
    return item;
}

std::unique_ptr<MapLinkView> MapScene::CreateLinkView(const TMapLink& link) {
    auto item = std::make_unique<MapLinkItem>(link, *this);
    item->BringToFront();
    scene_.addItem(item.get());
    return item;
}

MapSize MapScene::TextSize(std::string_view text) const {
    const QFontMetrics metrics(linkFont_);
    const QString label = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return {metrics.horizontalAdvance(label), metrics.height()};
}

// qgraphicsitem_cast compares type() with the item class's Type value, so any other item, or null,
// gives null.
MapPicture* MapScene::PictureOf(QGraphicsItem* item) {
    return qgraphicsitem_cast<MapPictureItem*>(item);
}

const TMapLink* MapScene::LinkOf(QGraphicsItem* item) {
    const MapLinkItem* link = qgraphicsitem_cast<MapLinkItem*>(item);
    return link != nullptr ? &link->Link() : nullptr;
}

const QPixmap& MapScene::Pixmap(const PictureChoice& choice) {
    // A first lookup creates the entry with revision 0 and a null pixmap, so the isNull test
    // forces the first conversion even when the set's Revision is also 0.
    if (const auto* set = dynamic_cast<const TPngList*>(choice.set)) {
        SetPixmap& cached = setPixmaps_[{choice.set, choice.index}];
        if (cached.revision != set->Revision() || cached.pixmap.isNull()) {
            cached.pixmap = QPixmap::fromImage(set->Image(choice.index));
            cached.revision = set->Revision();
        }
        return cached.pixmap;
    }
    // All built-in pictures are reconverted together whenever the built-ins' Revision differs from
    // the one last converted.
    if (builtinRevision_ != builtins_.Revision()) {
        for (std::size_t i = 0; i < kBuiltinPictureCount; ++i) {
            builtinPixmaps_[i] =
                QPixmap::fromImage(builtins_.Picture(static_cast<BuiltinPicture>(i)));
        }
        builtinRevision_ = builtins_.Revision();
    }
    return builtinPixmaps_[static_cast<std::size_t>(choice.builtin)];
}

}  // namespace nocturna
