#pragma once

#include "support/server/server_request.h"

#include <optional>

namespace nimbrel::server {

// The boundary of a "multipart/form-data; boundary=..." content type (quoted or not); empty when
// the type is not multipart/form-data or names no boundary.
QByteArray multipartBoundary(QByteArrayView contentType);

// Splits a multipart/form-data body into its parts; none when the body does not follow the format
// (missing boundary lines, a part without a blank line after its headers, no closing boundary).
std::optional<QList<MultipartPart>> parseMultipartForm(QByteArrayView contentType, QByteArrayView body);

// One parameter of a header value such as `form-data; name="file"; filename="a b.jpg"`; quoted
// values may carry backslash escapes. Empty when absent.
QString headerParameter(QByteArrayView headerValue, QByteArrayView parameter);

} // namespace nimbrel::server
