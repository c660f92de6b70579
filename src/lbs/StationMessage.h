#pragma once

#include <string_view>

#include "lbs/LbsTopics.h"
#include "lbs/LoraBaseStation.h"

namespace nocturna {

// What one message of the topic tree does to its station's record, once the registry has
// accepted the station. biasMinutes shifts the payload's time to local standard time.

// lbs/{id}/QLT: the station's own quality flag and status time.
void ApplyStationQuality(LORA_BASE_STATION& station, std::string_view payload, int biasMinutes);

// lbs/{id}/{group}/{item}/{leaf}: an output, input or meter message. Anything that does not
// fit the tree (another group or leaf, a number out of range, a seventeenth meter, an empty
// meter serial) changes nothing, and neither does a meter value that is not a finite
// number.
void ApplyItemMessage(LORA_BASE_STATION& station, const ItemTopic& topic, std::string_view payload,
                      int biasMinutes);

}  // namespace nocturna
