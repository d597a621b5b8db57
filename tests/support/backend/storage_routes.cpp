// The object store under /storage/v1. As the storage service does, the
// bucket's own limits (size, content types) are checked here, then the
// object's row is inserted, or looked up, as the caller, so the policies on
// storage.objects decide who may upload and download. The bytes stay in
// memory; an object is never overwritten.

#include "database.h"
#include "local_backend.h"

#include <algorithm>

namespace qem_backend {

namespace {

Reply storageError(const std::string& statusCode, const std::string& error, const std::string& message,
                   int status = 400) {
    return Reply::json(status, {{"statusCode", statusCode}, {"error", error}, {"message", message}});
}

Reply upload(const Call& call, State& state) {
    const std::string& bucket = call.captures.at(0);
    const std::string& path = call.captures.at(1);
    const std::vector<Row> buckets = state.database->run(
        "select coalesce(file_size_limit, -1)::text, "
        "coalesce($2 = any(allowed_mime_types) or allowed_mime_types is null, true)::text "
        "from storage.buckets where id = $1",
        {bucket, call.contentType});
    if (buckets.empty())
        return storageError("404", "Bucket not found", "Bucket not found");
    const long long limit = std::stoll(buckets[0][0].value_or("-1"));
    if (limit >= 0 && static_cast<long long>(call.body.size()) > limit)
        return storageError("413", "Payload too large", "The object exceeded the maximum allowed size");
    if (buckets[0][1] != "true")
        return storageError("415", "invalid_mime_type",
                            "mime type " + call.contentType + " is not supported");
    try {
        state.database->runAs(
            state.callerOf(call),
            "insert into storage.objects (bucket_id, name, owner, metadata) "
            "values ($1, $2, auth.uid(), jsonb_build_object('size', $3::bigint, 'mimetype', $4::text))",
            {bucket, path, std::to_string(call.body.size()), call.contentType});
    } catch (const SqlError& error) {
        if (error.code == "23505")
            return storageError("409", "Duplicate", "The resource already exists");
        if (error.code == "42501")
            return storageError("403", "Unauthorized", "new row violates row-level security policy", 403);
        return storageError("500", "internal", error.what(), 500);
    }
    state.objects.push_back(StoredObject{bucket, path, call.contentType, *call.userId, call.body});
    return Reply::json(200, {{"Key", bucket + "/" + path}});
}

// What a signed-in caller may read: the row must be visible to them.
Reply download(const Call& call, State& state) {
    const std::string& bucket = call.captures.at(0);
    const std::string& path = call.captures.at(1);
    if (!state.database->value("select 1 from storage.buckets where id = $1", {bucket}))
        return storageError("404", "Bucket not found", "Bucket not found");
    bool visible = false;
    try {
        visible =
            !state.database
                 ->runAs(state.callerOf(call),
                         "select 1 from storage.objects where bucket_id = $1 and name = $2", {bucket, path})
                 .empty();
    } catch (const SqlError&) {
    }
    const auto stored =
        std::find_if(state.objects.begin(), state.objects.end(), [&](const StoredObject& object) {
            return object.bucket == bucket && object.path == path;
        });
    if (!visible || stored == state.objects.end())
        return storageError("404", "not_found", "Object not found");
    return Reply{200, stored->bytes, stored->contentType};
}

} // namespace

void addStorageRoutes(LocalBackend& backend) {
    backend.addRoute("POST", "/storage/v1/object/([^/]+)/(.+)", Access::user, upload);
    backend.addRoute("GET", "/storage/v1/object/authenticated/([^/]+)/(.+)", Access::user, download);
}

} // namespace qem_backend
