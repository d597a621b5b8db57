#include "replay_follow.h"

#include "connection/replay_link.h"
#include "review/drive_review.h"

bool followReplay(DriveReview& review, const ReplayLink* replay) {
    if (!replay || replay->sharedDrive() != review.sharedDrive())
        return false;
    DriveView& view = review.view();
    const double at = replay->position();
    if (view.cursor() && *view.cursor() == at)
        return false;
    view.setCursor(at);
    // The stretch shown moves along when the cursor leaves it.
    if (at < view.start() || at > view.end())
        view.pan(at - (view.start() + view.end()) / 2);
    review.viewChanged();
    return true;
}
