// The object store under /storage/v1: a user uploads into its own folder
// ("{bucket}/{user id}/…") and an object is never overwritten.

#include "local_backend.h"

#include <algorithm>

namespace qem_backend {

namespace {

Reply upload(const Call& call, State& state) {
    const std::string& bucket = call.captures.at(0);
    const std::string& path = call.captures.at(1);
    if (path.rfind(*call.userId + "/", 0) != 0)
        return Reply::json(403, {{"statusCode", "403"},
                                 {"error", "Unauthorized"},
                                 {"message", "new row violates row-level security policy"}});
    const bool exists =
        std::any_of(state.objects.begin(), state.objects.end(), [&](const StoredObject& object) {
            return object.bucket == bucket && object.path == path;
        });
    if (exists)
        return Reply::json(
            400, {{"statusCode", "409"}, {"error", "Duplicate"}, {"message", "The resource already exists"}});
    state.objects.push_back(StoredObject{bucket, path, call.contentType, *call.userId, call.body});
    return Reply::json(200, {{"Key", bucket + "/" + path}});
}

} // namespace

void addStorageRoutes(LocalBackend& backend) {
    backend.addRoute("POST", "/storage/v1/object/([^/]+)/(.+)", Access::user, upload);
}

} // namespace qem_backend
