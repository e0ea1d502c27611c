#include "player/lane.h"

namespace brivanta::player {

dispatch::SerialLane& command_lane() {
    // Never destroyed: rows point at it for the whole process; stop() joins its thread.
    static dispatch::SerialLane* lane = new dispatch::SerialLane("player command");
    return *lane;
}

}  // namespace brivanta::player
