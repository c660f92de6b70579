/*
 * Maps an object's state and selection to the picture to draw: from its image set when it has one,
 * otherwise from the built-in pictures.
 */
#include "map/PictureChoice.h"

namespace nocturna {

PictureChoice UnitPicture(const ImageSet* set, int state, bool selected) {
    if (set != nullptr) {
        // Selection outranks state; any state other than on or off, including unknown values, gets
        // the unavailable image, and builtin stays fixed so that choices from the same set compare
        // equal.
        const std::size_t index = selected ? kUnitImageSelected
                                           : (state == kUnitOn    ? kUnitImageOn
                                              : state == kUnitOff ? kUnitImageOff
                                                                  : kUnitImageUnavailable);
        return {set, index, BuiltinPicture::BusUnknown};
    }
    BuiltinPicture builtin = BuiltinPicture::BusUnknown;
    if (selected) {
        builtin = BuiltinPicture::BusSelected;
    } else if (state == kUnitOn) {
        builtin = BuiltinPicture::BusOn;
    } else if (state == kUnitOff) {
        builtin = BuiltinPicture::BusOff;
    }
    return {nullptr, 0, builtin};
}

PictureChoice StationPicture(const ImageSet* set, int state) {
    // Any state other than kStationAvailable counts as unavailable.
    const bool available = state == kStationAvailable;
    if (set != nullptr) {
        return {set, available ? kStationImageAvailable : kStationImageUnavailable,
                BuiltinPicture::BsUnknown};
    }
    return {nullptr, 0, available ? BuiltinPicture::BsOk : BuiltinPicture::BsUnknown};
}

}  // namespace nocturna
