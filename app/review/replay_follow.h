#pragma once

class DriveReview;
class ReplayLink;

// The review's cursor follows the replay of its own drive: true when it
// moved. A replay of another drive, or none, leaves it.
bool followReplay(DriveReview& review, const ReplayLink* replay);
