/*
 * Finds a picture's centre with halves rounded down: at (10, 20) and sized 33×16, it gives (26,
 * 28).
 */
#include "map/MapItems.h"

namespace nocturna {

MapPoint PictureCentre(const MapPicture& picture) {
    const MapPoint position = picture.Position();
    const MapSize size = picture.Size();
    return {position.x + size.width / 2, position.y + size.height / 2};
}

}  // namespace nocturna
