#pragma once

#include <QString>

// Where the public NHTSA services are: vPIC for VIN decoding, the NHTSA API
// for recalls and manufacturer communications. QEM_VPIC_URL and QEM_NHTSA_URL
// point them elsewhere (a mirror, a local test server). Every piece taken
// from outside (VIN, make, model, year, id) is percent-encoded as a query
// component or path segment, so it cannot change the address's shape.
namespace nhtsa {

QString vpicBase();
QString apiBase();

QString vinDecodeAddress(const QString& vin);
QString recallsAddress(const QString& make, const QString& model, const QString& year);
QString bulletinsAddress(const QString& make, const QString& model, const QString& year);
QString bulletinDocumentsAddress(qint64 nhtsaId);

// The cache key of one make/model/year: upper-cased, every character outside
// A-Z, 0-9 and "_" replaced by "-".
QString cacheKey(const QString& make, const QString& model, const QString& year);

} // namespace nhtsa
